// What shows a customer follows every move of their row or ledger at once, wherever it was made:
// this terminal's own writes (a credit sale, a refund to their account, a payment of what they
// owe, points; "customer:changed", by whichever window, handheld or route made them) and another
// terminal's, once applied here ("sync:records-changed" naming the customers' tables). Desktop
// window only, as the till's lists follow "order:changed".
import { useQueryClient } from '@tanstack/react-query';
import { invalidateForEvent, useDesktopEvents, type EventSubscription } from '@/lib/events';

/** The events this hook subscribes to, in the order it subscribes to them. */
export const CUSTOMER_EVENTS = ['customer:changed', 'sync:records-changed'] as const;

export function useCustomerEvents(): void {
  const client = useQueryClient();
  const subscriptions: EventSubscription<unknown>[] = CUSTOMER_EVENTS.map((event) => ({
    event,
    handler: ({ payload }) => void invalidateForEvent(client, event, payload),
  }));
  useDesktopEvents('use-customer-events', subscriptions, [client]);
}
