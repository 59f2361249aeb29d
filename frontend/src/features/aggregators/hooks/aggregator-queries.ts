// The aggregator screens' server data: the platforms' configurations and today's platform
// orders, the changes made to them and the cache entries each change marks stale, and the
// new-order events. The orders panel and the till's top bar share one polled list.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useDesktopEvents } from '@/lib/events';
import { NEW_KOT_SOUND, playSound } from '@/lib/sounds';
import {
  aggregatorApi,
  aggregatorKeys,
  type AggregatorKitchenFailed,
  type AggregatorNoticeFailed,
  type AggregatorOrderNotice,
  type UpdateAggregatorConfigInput,
} from '../api';

const CONFIGS_FRESH_FOR = 300_000;
const ORDERS_EVERY = 10_000;
const ALERT_VOLUME = 0.8;

const useSignedIn = () => Boolean(useAuthStore((s) => s.token));

export function useAggregatorConfigs() {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: aggregatorKeys.configs(),
    queryFn: () => aggregatorApi.getAggregatorConfigs(),
    staleTime: CONFIGS_FRESH_FOR,
    enabled: signedIn,
  });
}

/** Today's platform orders; the limit is no part of the key, so lists that differ only by it share one entry. */
export function useAggregatorOrders(platform?: string, status?: string, limit?: number) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: aggregatorKeys.orders(platform, status),
    queryFn: () => aggregatorApi.getAggregatorOrders(platform ?? null, status ?? null, limit ?? null),
    staleTime: ORDERS_EVERY,
    refetchInterval: ORDERS_EVERY,
    enabled: signedIn,
  });
}

/** What needs the cashier on today's platform orders (failed notices, orders not in the kitchen), polled with the orders. */
export function useAggregatorOrderAlerts() {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: aggregatorKeys.alerts(),
    queryFn: () => aggregatorApi.getAggregatorOrderAlerts(),
    staleTime: ORDERS_EVERY,
    refetchInterval: ORDERS_EVERY,
    enabled: signedIn,
  });
}

/** The notices that did not reach their platforms (waiting, retried or given up), polled with the orders. */
export function useUndeliveredNotices() {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: aggregatorKeys.undelivered(),
    queryFn: () => aggregatorApi.getUndeliveredEvents(null),
    staleTime: ORDERS_EVERY,
    refetchInterval: ORDERS_EVERY,
    enabled: signedIn,
  });
}

/** How many platform orders wait to be accepted; 0 while nothing is loaded. */
export function usePendingAggregatorCount(): number {
  return useAggregatorOrders(undefined, 'received').data?.length ?? 0;
}

function useAggregatorMutation<A, R>(run: (args: A) => Promise<R>, stale: readonly (readonly unknown[])[]) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: run,
    onSuccess: () => Promise.all(stale.map((key) => client.invalidateQueries({ queryKey: [...key] }))),
  });
}

export const useUpdateAggregatorConfig = () =>
  useAggregatorMutation(
    (v: { platform: string; input: UpdateAggregatorConfigInput }) => aggregatorApi.updateAggregatorConfig(v.platform, v.input),
    [aggregatorKeys.configs(), aggregatorKeys.outletStatus(), aggregatorKeys.undelivered()],
  );

export const useSetOutletStatus = () =>
  useAggregatorMutation(
    (v: { platform: string; status: string; reason?: string }) => aggregatorApi.setOutletStatus(v.platform, v.status, v.reason),
    [aggregatorKeys.outletStatus(), aggregatorKeys.configs()],
  );

export const useAcceptAggregatorOrder = () =>
  useAggregatorMutation(
    (v: { aggregatorOrderId: string; prepTimeMinutes: number | null }) => aggregatorApi.acceptAggregatorOrder(v.aggregatorOrderId, v.prepTimeMinutes),
    [aggregatorKeys.orders(), aggregatorKeys.alerts()],
  );

export const useRetryAggregatorEvent = () =>
  useAggregatorMutation((eventId: number) => aggregatorApi.retryAggregatorEvent(eventId), [aggregatorKeys.alerts(), aggregatorKeys.undelivered()]);

export const useSendAggregatorOrderToKitchen = () =>
  useAggregatorMutation((posOrderId: string) => aggregatorApi.sendAggregatorOrderToKitchen(posOrderId), [aggregatorKeys.alerts(), aggregatorKeys.orders()]);

export const useRejectAggregatorOrder = () =>
  useAggregatorMutation(
    (v: { platform: string; platformOrderId: string; reason: string; posOrderId: string | null }) =>
      aggregatorApi.rejectAggregatorOrder(v.platform, v.platformOrderId, v.reason, v.posOrderId),
    [aggregatorKeys.orders()],
  );

/**
 * New platform orders: the lists go stale, the alert sounds (unless the user turned it off) and `onOrderReceived` hears of it.
 * A notice given up or an order whose KOTs could not be made marks the alerts stale and reaches `onNoticeFailed` / `onKitchenFailed`.
 */
export function useAggregatorEvents({
  onOrderReceived,
  onNoticeFailed,
  onKitchenFailed,
  enableSound = true,
}: {
  onOrderReceived?: (payload: AggregatorOrderNotice) => void;
  onNoticeFailed?: (payload: AggregatorNoticeFailed) => void;
  onKitchenFailed?: (payload: AggregatorKitchenFailed) => void;
  enableSound?: boolean;
} = {}) {
  const client = useQueryClient();
  const alertsStale = () => {
    void client.invalidateQueries({ queryKey: [...aggregatorKeys.alerts()] });
    void client.invalidateQueries({ queryKey: [...aggregatorKeys.undelivered()] });
  };
  useDesktopEvents('use-aggregator-events', [
    {
      event: 'aggregator-order-received',
      handler: ({ payload }: { payload: AggregatorOrderNotice }) => {
        void client.invalidateQueries({ queryKey: [...aggregatorKeys.orders()] });
        alertsStale();
        if (enableSound && useAuthStore.getState().user?.alertSoundEnabled !== false) void playSound(NEW_KOT_SOUND, ALERT_VOLUME);
        onOrderReceived?.(payload);
      },
    },
    {
      event: 'aggregator-event-failed',
      handler: ({ payload }: { payload: AggregatorNoticeFailed }) => {
        alertsStale();
        onNoticeFailed?.(payload);
      },
    },
    {
      event: 'aggregator-kot-creation-failed',
      handler: ({ payload }: { payload: AggregatorKitchenFailed }) => {
        alertsStale();
        onKitchenFailed?.(payload);
      },
    },
  ]);
}
