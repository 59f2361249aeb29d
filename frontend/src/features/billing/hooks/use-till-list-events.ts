// The till's lists and counts follow this terminal's own writes as they follow another terminal's
// (use-sync-events): an order's rows written by any window, a handheld or a kitchen display
// ("order:changed"), and money taken or given back ("day:figures_changed"). Desktop window only.
import { useQueryClient } from '@tanstack/react-query';
import { invalidateForEvent, useDesktopEvents, type EventSubscription } from '@/lib/events';

/** The events this hook subscribes to, in the order it subscribes to them. */
export const TILL_LIST_EVENTS = ['order:changed', 'day:figures_changed'] as const;

export function useTillListEvents(): void {
  const client = useQueryClient();
  const subscriptions: EventSubscription<unknown>[] = TILL_LIST_EVENTS.map((event) => ({
    event,
    handler: ({ payload }) => void invalidateForEvent(client, event, payload),
  }));
  useDesktopEvents('use-till-list-events', subscriptions, [client]);
}
