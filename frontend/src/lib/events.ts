// Subscriptions to back-end events, in the three forms the screens use. Every form drops
// its subscriptions when the hook's component unmounts.
import { useEffect, useRef } from 'react';
import type { Query, QueryClient } from '@tanstack/react-query';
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

// The till's lists and counts of orders and of what can be refunded: the pickup list, the COD and
// repayment lists, the held orders, the order history and the refund search. Each follows every
// payment, refund and ticket change, wherever it was made: this terminal's own writes of an order
// ("order:changed", by whichever window, handheld or display made them), its money ("day:figures_changed")
// and other terminals' changes (the sync events). The open order's own bill follows it by itself
// (use-stored-order), so it is not among them.
const TILL_LISTS = [
  READY_FOR_PICKUP,
  queryKey(R.orders, 'pending-cod'),
  queryKey(R.orders, 'needs-repayment'),
  queryKey(R.orders, 'held'),
  queryKey(R.orders, 'history'),
  queryKey(R.refunds),
] as const;

// Every screen that shows a customer: the register's lists and details, their credit account
// (the Khata sheet's outstanding and available credit, its statement) and their points.
const CUSTOMER_SCREENS = [queryKey(R.customers), queryKey(R.credit), queryKey(R.loyalty)] as const;
// The tables of another terminal's change that move what those screens show.
const CUSTOMER_TABLES = new Set(['customers', 'credit_transactions', 'loyalty_transactions']);

// The menu as every screen that sells from it reads it; the tables of another terminal's change
// that move it (a dish switched off or repriced at another till is refused here at once, so it
// leaves the grid at once too).
const MENU_SCREENS = [queryKey(R.menu)] as const;
const MENU_TABLES = new Set(['categories', 'menu_items', 'item_variants', 'item_addons']);

const namesOneOf = (payload: unknown, tables: ReadonlySet<string>) =>
  Array.isArray(payload) && payload.some((name) => typeof name === 'string' && tables.has(name.split('/')[0]));

/** Whether a "sync:records-changed" payload (the names of what changed) names a customer's row or ledger. */
export function recordsNameCustomers(payload: unknown): boolean {
  return namesOneOf(payload, CUSTOMER_TABLES);
}

/** What a "sync:records-changed" payload marks stale: the customers' screens, the menu, or neither. */
export function recordsChangedKeys(payload: unknown): readonly (readonly unknown[])[] {
  return [...(recordsNameCustomers(payload) ? CUSTOMER_SCREENS : []), ...(namesOneOf(payload, MENU_TABLES) ? MENU_SCREENS : [])];
}

// Who holds which table, as the floor shows it (the sync state's lock map).
const TABLE_LOCKS = queryKey(R.sync, 'locks');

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
  'day:figures_changed': [...TILL_LISTS, queryKey(R.payments)],
  'aggregator-order-received': [queryKey(R.aggregator, 'orders')],
  // This terminal's own writes, whoever made them (a handheld through its web server among them):
  // an order's rows (which seat or free its table as the floor reads it, and may have taken its
  // lock), a table's live state, and a lock taken, let go or handed over here.
  'order:changed': [...TILL_LISTS, queryKey(R.tables), TABLE_LOCKS],
  'table:changed': [queryKey(R.tables)],
  'table:lock-changed': [TABLE_LOCKS, queryKey(R.tables)],
  // A customer's row or ledger written here, by whatever wrote it.
  'customer:changed': CUSTOMER_SCREENS,
  // Another terminal's rows outside any order; only those naming customers or the menu stale their
  // screens (recordsChangedKeys).
  'sync:records-changed': [...CUSTOMER_SCREENS, ...MENU_SCREENS],
  'bar:consumption_deducted': [queryKey(R.barConsumption, 'openBottles'), queryKey(R.barConsumption, 'liquorStockItems')],
  // Changes made on other terminals, re-raised by sync: whole families, since the
  // message does not say which of their lists moved.
  'sync:order-created': [queryKey(R.orders), queryKey(R.tables)],
  // An order's change carries its rows whole: lines, payments (a bill another till took), refunds and tickets.
  'sync:order-updated': [queryKey(R.orders), queryKey(R.payments), queryKey(R.kots), queryKey(R.refunds)],
  'sync:order-status-changed': [queryKey(R.orders), queryKey(R.tables), queryKey(R.refunds)],
  'sync:table-changed': [queryKey(R.tables)],
  'sync:table-lock-changed': [TABLE_LOCKS, queryKey(R.tables)],
  'sync:payment-created': [queryKey(R.payments), queryKey(R.orders), queryKey(R.tables), queryKey(R.refunds)],
  'sync:payment-cancelled': [queryKey(R.payments), queryKey(R.orders), queryKey(R.tables), queryKey(R.refunds)],
  'sync:user-changed': [queryKey(R.users)],
  'sync:full-sync-complete': [queryKey(R.orders), queryKey(R.tables), queryKey(R.kots), queryKey(R.payments), queryKey(R.users), queryKey(R.refunds), ...CUSTOMER_SCREENS, ...MENU_SCREENS],
};

/** Applies the event's row of EVENT_INVALIDATIONS (with the station filter for KOT events), by `markStale`. */
export function invalidateForEvent(
  client: QueryClient,
  event: string,
  payload: unknown,
  station?: string | null,
): Promise<void> {
  const keys = event === 'sync:records-changed' ? recordsChangedKeys(payload) : EVENT_INVALIDATIONS[event];
  if (!keys || keys.length === 0 || !kotEventConcernsStation(event, payload, station)) return Promise.resolve();
  return markStale(client, keys);
}

// ---- marking stale in bursts ------------------------------------------------------------

/**
 * How often at most the lists an event names are marked stale (and the shown ones read again).
 * A heal hands on hundreds of changes in a few seconds, each one an event: read again per event,
 * the page would send thousands of commands and freeze under their answers.
 */
export const STALE_AT_MOST_EVERY_MS = 250;

interface StaleMarks {
  /** What waits to be marked, by its text: a family of lists (a key's prefix) or one list being read. */
  keys: Map<string, { queryKey: readonly unknown[]; exact: boolean }>;
  /** The callers waiting for their keys to be marked. */
  waiting: (() => void)[];
  timer: ReturnType<typeof setTimeout> | null;
  /** When the last marking was made. */
  last: number;
}

const marksOf = new WeakMap<QueryClient, StaleMarks>();

/**
 * Marks the lists of `keys` stale, as invalidateQueries does, but gathered: the first change of
 * a quiet spell is marked at once, and what comes after it waits for the next marking, at most one
 * in STALE_AT_MOST_EVERY_MS, which takes every key gathered meanwhile once. A list still being
 * read is not read again over its read, which would throw an answer away and send another command
 * per change; it is marked at the first marking after its read has ended, so that a read begun
 * after the last change is always the one that stays. Settles once every key gathered so far has
 * been marked and the shown lists read.
 */
export function markStale(client: QueryClient, keys: readonly (readonly unknown[])[]): Promise<void> {
  let marks = marksOf.get(client);
  if (!marks) {
    marks = { keys: new Map(), waiting: [], timer: null, last: Number.NEGATIVE_INFINITY };
    marksOf.set(client, marks);
  }
  for (const key of keys) marks.keys.set(JSON.stringify(key), { queryKey: key, exact: false });
  const done = new Promise<void>((resolve) => marks.waiting.push(resolve));
  nextMarking(client, marks);
  return done;
}

function nextMarking(client: QueryClient, marks: StaleMarks) {
  if (marks.timer !== null || marks.keys.size === 0) return;
  const wait = Math.max(0, marks.last + STALE_AT_MOST_EVERY_MS - Date.now());
  marks.timer = setTimeout(() => void marking(client, marks), wait);
}

async function marking(client: QueryClient, marks: StaleMarks) {
  marks.timer = null;
  marks.last = Date.now();
  const now = new Set<Query>();
  const later: StaleMarks['keys'] = new Map();
  for (const { queryKey, exact } of marks.keys.values()) {
    for (const query of client.getQueryCache().findAll({ queryKey: [...queryKey], exact })) {
      if (query.state.fetchStatus === 'fetching') later.set(query.queryHash, { queryKey: query.queryKey, exact: true });
      else now.add(query);
    }
  }
  marks.keys = later;
  const waiting = later.size === 0 ? marks.waiting.splice(0) : [];
  try {
    if (now.size > 0) await client.invalidateQueries({ predicate: (q) => now.has(q) }, { cancelRefetch: false });
  } finally {
    waiting.forEach((resolve) => resolve());
    nextMarking(client, marks);
  }
}
