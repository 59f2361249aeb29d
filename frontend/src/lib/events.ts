// Subscriptions to back-end events, in the three forms the screens use. Every form drops
// its subscriptions when the hook's component unmounts.
import { useEffect, useRef } from 'react';
import type { QueryClient } from '@tanstack/react-query';
import { getDesktopListen, isDesktopShell, type EventHandler, type UnlistenFn } from './platform';
import { QUERY_ROOTS, queryKey } from './query-keys';

export interface EventSubscription<T = unknown> {
  event: string;
  handler: EventHandler<T>;
}

export interface DesktopEventsOptions {
  /**
   * Stop at the first failed registration, logged once as "[<prefix>] <failureText>",
   * keeping the listeners made so far. Without it each failure is logged on its own as
   * "[<prefix>] Failed to setup <event> listener:" and the next event is still tried.
   */
  stopOnFailure?: { failureText: string };
}

/**
 * Desktop-only form: nothing happens outside the desktop window; one listener per event,
 * registered in order; failed registrations are logged (see the options) and not retried.
 * Unmounting drops every listener, also one whose registration was still under way.
 */
export function useDesktopEvents(
  logPrefix: string,
  subscriptions: EventSubscription<any>[],
  deps: unknown[] = [],
  options: DesktopEventsOptions = {},
): void {
  const latest = useRef(subscriptions);
  latest.current = subscriptions;
  const stopOnFailure = options.stopOnFailure?.failureText;
  useEffect(() => {
    if (!isDesktopShell()) return;
    const unlisteners: UnlistenFn[] = [];
    let cancelled = false;
    void (async () => {
      const listen = await getDesktopListen();
      if (!listen) return;
      for (const { event } of latest.current) {
        if (cancelled) return;
        try {
          const unlisten = await listen(event, (message) => {
            latest.current.find((s) => s.event === event)?.handler(message);
          });
          if (cancelled) unlisten();
          else unlisteners.push(unlisten);
        } catch (error) {
          if (stopOnFailure !== undefined) {
            console.error(`[${logPrefix}] ${stopOnFailure}`, error);
            return;
          }
          console.error(`[${logPrefix}] Failed to setup ${event} listener:`, error);
        }
      }
    })();
    return () => {
      cancelled = true;
      unlisteners.forEach((unlisten) => unlisten());
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [logPrefix, stopOnFailure, ...deps]);
}

/** Direct form: listen at mount, keep the pending result, unlisten once it settles at unmount. */
export function useDirectEvent<T = unknown>(event: string, handler: EventHandler<T>, deps: unknown[] = []): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const pending = getDesktopListen().then((listen) => (listen ? listen<T>(event, (e) => latest.current(e)) : null));
    return () => {
      void pending.then((unlisten) => unlisten?.()).catch(() => undefined);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [event, ...deps]);
}

/** Guarded form: a registration that completes after unmount is unlistened at once. */
export function useGuardedEvent<T = unknown>(event: string, handler: EventHandler<T>, deps: unknown[] = []): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let cancelled = false;
    let unlisten: UnlistenFn | null = null;
    void getDesktopListen()
      .then(async (listen) => {
        if (!listen) return;
        const u = await listen<T>(event, (e) => latest.current(e));
        if (cancelled) u();
        else unlisten = u;
      })
      .catch((error) => console.error(`Failed to setup ${event} listener:`, error));
    return () => {
      cancelled = true;
      unlisten?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [event, ...deps]);
}

// ---- what each back-end event marks stale ---------------------------------------------

const KOT_STATION_EVENTS = new Set(['kot:created', 'kot:status_changed', 'kot:priority_changed', 'kot:item_cancelled']);

/**
 * Whether a KOT event concerns a screen bound to `station` (null: every station). Item
 * status changes carry no station filter.
 */
export function kotEventConcernsStation(event: string, payload: unknown, station: string | null | undefined): boolean {
  if (!station || !KOT_STATION_EVENTS.has(event)) return true;
  const p = (payload ?? {}) as { station?: unknown; kot?: { station?: unknown } };
  const eventStation = p.station ?? p.kot?.station;
  return eventStation === undefined || eventStation === null || eventStation === station;
}

const R = QUERY_ROOTS;

// The till's pickup list is what waits at the kitchen's pass: every move of a ticket (a cook's
// "Pickup confirmed!" on a display, ours or another terminal's) reads it again.
const READY_FOR_PICKUP = queryKey(R.orders, 'ready-for-pickup');

/** Query keys marked stale by each back-end event that screens listen to. */
export const EVENT_INVALIDATIONS: Record<string, readonly (readonly unknown[])[]> = {
  'kot:created': [queryKey(R.kots)],
  'kot:status_changed': [queryKey(R.kots), READY_FOR_PICKUP],
  'kot:priority_changed': [queryKey(R.kots)],
  'kot:item_status_changed': [queryKey(R.kots)],
  'kot:item_cancelled': [queryKey(R.kots)],
  'order:all_kots_ready': [READY_FOR_PICKUP],
  'order:picked_up': [READY_FOR_PICKUP],
  'order:partially_paid': [queryKey(R.orders, 'needs-repayment')],
  'aggregator-order-received': [queryKey(R.aggregator, 'orders')],
  'bar:consumption_deducted': [queryKey(R.barConsumption, 'openBottles'), queryKey(R.barConsumption, 'liquorStockItems')],
  // Changes made on other terminals, re-raised by sync: whole families, since the
  // message does not say which of their lists moved.
  'sync:order-created': [queryKey(R.orders), queryKey(R.tables)],
  // An order's change carries its rows whole: lines, payments (a bill another till took) and tickets.
  'sync:order-updated': [queryKey(R.orders), queryKey(R.payments), queryKey(R.kots)],
  'sync:order-status-changed': [queryKey(R.orders), queryKey(R.tables)],
  'sync:table-changed': [queryKey(R.tables)],
  'sync:payment-created': [queryKey(R.payments), queryKey(R.orders), queryKey(R.tables)],
  'sync:payment-cancelled': [queryKey(R.payments), queryKey(R.orders), queryKey(R.tables)],
  'sync:user-changed': [queryKey(R.users)],
  'sync:full-sync-complete': [queryKey(R.orders), queryKey(R.tables), queryKey(R.kots), queryKey(R.payments), queryKey(R.users)],
};

/** Applies the event's row of EVENT_INVALIDATIONS (with the station filter for KOT events). */
export function invalidateForEvent(
  client: QueryClient,
  event: string,
  payload: unknown,
  station?: string | null,
): Promise<void> {
  const keys = EVENT_INVALIDATIONS[event];
  if (!keys || !kotEventConcernsStation(event, payload, station)) return Promise.resolve();
  return Promise.all(keys.map((key) => client.invalidateQueries({ queryKey: [...key] }))).then(() => undefined);
}
