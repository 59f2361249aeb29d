import { keepPreviousData, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import type { UpdateLoyaltySettingsInput } from '@/lib/bindings';
import { loyaltyApi, loyaltyKeys } from '../api';

export function useLoyaltySettings() {
  return useQuery({ queryKey: loyaltyKeys.settings, queryFn: () => loyaltyApi.getLoyaltySettings(), staleTime: 300_000 });
}

export function useLoyaltyTiers() {
  return useQuery({ queryKey: loyaltyKeys.tiers, queryFn: () => loyaltyApi.getLoyaltyTiers(), staleTime: 1_800_000 });
}

/** Saves the settings; the cached settings are refreshed afterwards. */
export function useUpdateLoyaltySettings() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: UpdateLoyaltySettingsInput) => loyaltyApi.updateLoyaltySettings(input),
    onSuccess: (saved) => {
      client.setQueryData(loyaltyKeys.settings, saved);
      void client.invalidateQueries({ queryKey: loyaltyKeys.settings });
    },
  });
}

export function useCustomerLoyalty(customerId: string | undefined) {
  return useQuery({
    queryKey: loyaltyKeys.customer(customerId ?? ''),
    queryFn: () => loyaltyApi.getCustomerLoyalty(customerId ?? ''),
    staleTime: 60_000,
    enabled: Boolean(customerId),
  });
}

/** The customer's ledger; the previous list stays shown while a longer one loads. */
export function useLoyaltyTransactions(customerId: string | undefined, limit: number, enabled: boolean) {
  return useQuery({
    queryKey: loyaltyKeys.transactions(customerId ?? '', limit),
    queryFn: () => loyaltyApi.getLoyaltyTransactions(customerId ?? '', limit),
    staleTime: 60_000,
    enabled: enabled && Boolean(customerId),
    placeholderData: keepPreviousData,
  });
}

/** How many of all the customer's points the total allows; only while there are points to check. */
export function useRedemptionEligibility(customerId: string | undefined, points: number, baseTotal: number, enabled: boolean) {
  return useQuery({
    queryKey: loyaltyKeys.eligibility(customerId ?? '', points, baseTotal),
    queryFn: () =>
      loyaltyApi.checkRedemptionEligibility({ customerId: customerId ?? '', pointsToRedeem: points, orderGrandTotal: baseTotal }),
    enabled: enabled && Boolean(customerId) && points > 0,
  });
}

/**
 * Asks the back end once, when the screen that calls it is shown, to take back the points of
 * cancelled orders that were missed. Nothing is shown; the counts are only logged.
 */
export function useReconcileLoyaltyOnShow() {
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    loyaltyApi
      .reconcileLoyaltyReversals()
      .then((r) => {
        if (r.ordersReconciled > 0) {
          console.info(
            `Loyalty reconciliation: ${r.ordersReconciled} orders, ${r.totalPointsReversed} points reversed, ${r.totalPointsRestored} points restored`,
          );
        }
      })
      .catch((e: unknown) => console.warn('Loyalty reconciliation failed:', e));
  }, []);
}
