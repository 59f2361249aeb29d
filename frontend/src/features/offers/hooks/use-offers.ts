// The offer and discount data the screens read, and the marks that keep it fresh.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { discountApi, offerApi } from '../api';

export const discountKeys = {
  reasons: queryKey(QUERY_ROOTS.discounts, 'reasons'),
  limits: queryKey(QUERY_ROOTS.discounts, 'limits'),
};

export const offerKeys = {
  lists: queryKey(QUERY_ROOTS.offers, 'list'),
  list: (filter?: unknown) => queryKey(QUERY_ROOTS.offers, 'list', filter ?? null),
  detail: (id: string) => queryKey(QUERY_ROOTS.offers, 'detail', id),
};

const FIVE_MINUTES = 300_000;

export function useDiscountReasons() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: discountKeys.reasons, queryFn: () => discountApi.getDiscountReasons(), staleTime: FIVE_MINUTES, enabled: Boolean(token) });
}

export function useDiscountLimits() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: discountKeys.limits, queryFn: () => discountApi.getDiscountLimits(), staleTime: FIVE_MINUTES, enabled: Boolean(token) });
}

export function useOffers() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: offerKeys.list(), queryFn: () => offerApi.getOffers(), staleTime: FIVE_MINUTES, enabled: Boolean(token) });
}

/** Marks an order's queries stale after its discount, coupon or lines changed. */
export function useOrderRefresh() {
  const queryClient = useQueryClient();
  return useCallback(
    (orderId?: string) => {
      void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.orders] });
      if (orderId) void queryClient.invalidateQueries({ queryKey: queryKey(QUERY_ROOTS.orders, 'detail', orderId) });
    },
    [queryClient],
  );
}
