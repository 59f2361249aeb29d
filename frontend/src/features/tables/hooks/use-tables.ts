// The floor's reads and the invalidation every change of it shares.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useMemo } from 'react';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { ReservationView, SectionSummary, TableStatusView, WaitlistEntry, WaitlistEstimate } from '@/lib/bindings';
import { invalidateForEvent, markStale, useDesktopEvents, type EventSubscription } from '@/lib/events';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { reservationApi, tableApi, waitlistApi } from '../api';

/**
 * What the floor shows that this terminal tells of: its own writes of an order's rows and of a
 * table's live state, and the locks of its map taken or let go, whoever made them (a cashier in
 * another window, a waiter's handheld through this terminal's web server, another terminal's
 * lock as the primary grants or announces it). Other terminals' rows come as the sync events,
 * heard by the shell.
 */
export const FLOOR_EVENTS = ['order:changed', 'table:changed', 'table:lock-changed', 'sync:table-lock-changed'] as const;

/**
 * While the floor is shown it reads the store again after each of FLOOR_EVENTS (gathered, as
 * markStale gathers them), and once more as it opens: what it shows is what the store holds,
 * never a read of half a minute ago. Hidden, it hears nothing and reads nothing.
 */
export function useFloorFollowsTheStore(shown: boolean) {
  const client = useQueryClient();
  const subscriptions = useMemo<EventSubscription[]>(
    () => (shown ? FLOOR_EVENTS.map((event) => ({ event, handler: ({ payload }) => void invalidateForEvent(client, event, payload) })) : []),
    [shown, client],
  );
  useDesktopEvents('floor', subscriptions, [shown, client]);
  useEffect(() => {
    if (shown) void markStale(client, [queryKey(QUERY_ROOTS.tables)]);
  }, [shown, client]);
}


export function useTableList(section: string | null, status: string | null = null) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.tables, 'list', section, status],
    queryFn: () => tableApi.getTables(section ?? undefined, status ?? undefined) as Promise<TableStatusView[]>,
    enabled: Boolean(token),
    staleTime: 10_000,
    refetchInterval: () => (document.visibilityState === 'visible' ? 30_000 : false),
  });
}

export function useAvailableTables(enabled = true) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.tables, 'list', null, 'available'],
    queryFn: () => tableApi.getTables(undefined, 'available') as Promise<TableStatusView[]>,
    enabled: Boolean(token) && enabled,
    staleTime: 5_000,
  });
}

export function useSections() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.tables, 'sections'],
    queryFn: () => tableApi.getSections() as Promise<SectionSummary[]>,
    enabled: Boolean(token),
    staleTime: 10_000,
    refetchInterval: () => (document.visibilityState === 'visible' ? 30_000 : false),
  });
}

export function useReservations(date: string, status: string | null) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.reservations, 'list', { date, status }],
    queryFn: () => reservationApi.getReservations(date || undefined, status ?? undefined) as Promise<ReservationView[]>,
    enabled: Boolean(token),
    select: (list) => [...list].sort((a, b) => a.reservationTime.localeCompare(b.reservationTime)),
  });
}

export function useWaitlist(status: string | null) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.waitlist, 'list', { status }],
    queryFn: () => waitlistApi.getWaitlist(status ?? undefined) as Promise<WaitlistEntry[]>,
    enabled: Boolean(token),
    refetchInterval: () => (document.visibilityState === 'visible' ? 30_000 : false),
  });
}

export function useWaitlistEstimate(partySize: number) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [QUERY_ROOTS.waitlist, 'estimate', partySize],
    queryFn: () => waitlistApi.getWaitlistEstimate(partySize) as Promise<WaitlistEstimate>,
    enabled: Boolean(token) && partySize > 0,
  });
}

/** Marks every read of the floor stale, so grid, counts, pickers and the log read again. */
export function useInvalidateTables() {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] });
}

/** A reservation changed: its lists, its own record and the floor read again. */
export function useInvalidateReservations() {
  const client = useQueryClient();
  return (id?: string) => {
    void client.invalidateQueries({ queryKey: [QUERY_ROOTS.reservations] });
    if (id) void client.invalidateQueries({ queryKey: [QUERY_ROOTS.reservations, 'detail', id] });
    return client.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] });
  };
}


/**
 * While the restaurant has it on, reservations left unseated past their grace time are marked
 * no-shows at once and then every five minutes; the outcome is only logged.
 */
export function useAutoNoShowSweep(enabled: boolean) {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!enabled || !token) return;
    const sweep = () =>
      reservationApi
        .autoExpireReservations()
        .then((r) => {
          const count = typeof r === 'number' ? r : Number((r as { count?: number } | null)?.count ?? 0);
          if (count > 0) console.info(`Marked ${count} reservation(s) as no-show`);
        })
        .catch((e) => console.error('No-show sweep failed', e));
    void sweep();
    const timer = window.setInterval(sweep, 300_000);
    return () => window.clearInterval(timer);
  }, [enabled, token]);
}
