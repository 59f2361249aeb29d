// What the main screen hears from other terminals, plus the start-up report of a broken
// audit chain. Desktop window only: a browser gets no host events.
import { useQueryClient } from '@tanstack/react-query';
import { invalidateForEvent, useDesktopEvents, type EventSubscription } from '@/lib/events';
import { useTerminalSyncStore, type AuditIntegrityFailure } from '../stores/terminal-sync-store';

export const AUDIT_INTEGRITY_FAILURE_EVENT = 'audit:integrity-failure';

/** The events this hook subscribes to, in the order it subscribes to them. */
export const SYNC_EVENTS = [
  'sync:order-created',
  'sync:order-updated',
  'sync:order-status-changed',
  'sync:table-changed',
  'sync:payment-created',
  'sync:payment-cancelled',
  'sync:user-changed',
  // Another terminal's set-up rows: the menu the till sells from among them.
  'sync:records-changed',
  AUDIT_INTEGRITY_FAILURE_EVENT,
  'sync:full-sync-complete',
] as const;

export function useSyncEvents(): void {
  const client = useQueryClient();
  const subscriptions: EventSubscription<any>[] = SYNC_EVENTS.map((event) => ({
    event,
    handler:
      event === AUDIT_INTEGRITY_FAILURE_EVENT
        ? ({ payload }: { payload: AuditIntegrityFailure }) => {
            console.warn('[audit] Integrity failure detected:', payload?.firstInvalidReason);
            useTerminalSyncStore.getState().setAuditIntegrityFailure(payload);
          }
        : ({ payload }: { payload: unknown }) => void invalidateForEvent(client, event, payload),
  }));
  useDesktopEvents('use-sync-events', subscriptions, [client], {
    stopOnFailure: { failureText: 'Failed to setup sync listeners:' },
  });
}
