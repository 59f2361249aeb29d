import { useMemo } from 'react';
import { Button } from '@/components/ui/button';
import { CountBubble } from '@/components/ui/count-bubble';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { counted } from '@/lib/format';
import type { ScreenNotice } from '@/lib/screen-notices';
import { mergeClasses } from '@/lib/utils';
import { useTerminalSyncStore } from '../stores/terminal-sync-store';
import { useSyncStatePolling, useTableLocksPolling, useSyncStatus } from '../hooks/use-terminal-sync';
import type { RefusedChange } from '@/lib/bindings';
import type { ConnectionState } from '../types';
import { TerminalConfigDialog } from './terminal-config-dialog';

const STATUS_LOOK: Partial<Record<ConnectionState, { label: string; pill: string; dot: string }>> = {
  connected: { label: 'Connected', pill: 'bg-green-500/10 text-green-700 dark:text-green-400', dot: 'bg-green-500' },
  connecting: { label: 'Connecting', pill: 'bg-yellow-500/10 text-yellow-700 dark:text-yellow-400', dot: 'bg-yellow-500' },
  disconnected: { label: 'Offline', pill: 'bg-gray-500/10 text-gray-700 dark:text-gray-300', dot: 'bg-gray-500' },
  refused: { label: 'Not accepted', pill: 'bg-red-500/10 text-red-700 dark:text-red-400', dot: 'bg-red-500' },
};
// What to do when the primary refuses this terminal's sync key: the tap opens the dialog that joins it again.
export const REFUSED_ADVICE = 'The primary does not accept this terminal. Click here to join it again with the manager PIN.';
// Statuses outside the table (syncing, reconnecting, server, ...) show their own name in blue.
const OTHER_LOOK = { pill: 'bg-blue-500/10 text-blue-700 dark:text-blue-400', dot: 'bg-blue-500' };

const SHORT_ROLE: Record<string, string> = { primary: 'P', backup: 'B', client: 'C' };
const LONG_ROLE: Record<string, string> = { primary: 'Primary', backup: 'Backup', client: 'Client' };

export interface SyncBadgeView {
  status: ConnectionState;
  terminalId: string;
  role: string;
  connectedClients: number;
  queuedMessages: number;
  changesBehind?: number;
  refusedChanges?: readonly RefusedChange[];
  olderReleases?: readonly string[];
  error?: string | null;
}

/** What the badge says of a linked terminal that still runs an older release. */
export function olderReleaseLine(terminalId: string) {
  return `${terminalId} runs an older release: update it`;
}

/**
 * How a refused change is named on the badge: its order's number when it has one. One of this terminal's own
 * was refused by the primary, which told it why.
 */
function refusedLine(r: RefusedChange, terminalId: string) {
  const what = r.orderNumber ? `order ${r.orderNumber}` : r.orderId ? `order ${r.orderId}` : `change ${r.seq}`;
  if (r.origin === terminalId) return `Refused by the primary, this terminal's ${what}: ${r.reason}`;
  return `Refused from ${r.origin}, ${what}: ${r.reason}`;
}

/** The pill's texts and tooltip lines for a sync state. */
export function describeSyncBadge(v: SyncBadgeView) {
  const look = STATUS_LOOK[v.status];
  const label = look?.label ?? v.status;
  const offline = v.status === 'disconnected';
  const queued = offline && v.queuedMessages > 0 ? v.queuedMessages : 0;
  const lines = [`${v.terminalId} (${LONG_ROLE[v.role] ?? v.role})`, `Status: ${label}`];
  if (v.status === 'connected' && v.role === 'primary' && v.connectedClients > 0) {
    lines.push(`${v.connectedClients} ${v.connectedClients === 1 ? 'client' : 'clients'} connected`);
  }
  if (queued) lines.push(`${queued} ${queued === 1 ? 'message' : 'messages'} queued`);
  const behind = v.changesBehind ?? 0;
  if (behind > 0) lines.push(`Behind by ${behind} ${behind === 1 ? 'change' : 'changes'}, applying them`);
  const refused = v.refusedChanges ?? [];
  for (const r of refused.slice(0, 3)) lines.push(refusedLine(r, v.terminalId));
  if (refused.length > 3) lines.push(`and ${refused.length - 3} more refused`);
  const older = v.olderReleases ?? [];
  for (const id of older) lines.push(olderReleaseLine(id));
  if (v.status === 'refused') lines.push(REFUSED_ADVICE);
  if (v.error) lines.push(v.status === 'refused' ? `Primary's answer: ${v.error}` : `Error: ${v.error}`);
  return { label, shortRole: SHORT_ROLE[v.role] ?? v.role, queued, behind, refused: refused.length, older, lines };
}

/** The terminal's configuration, opened from the sync badge or the sync notice; mounted once. */
export function TerminalConfigHost() {
  const open = useTerminalSyncStore((s) => s.configOpen);
  const setOpen = useTerminalSyncStore((s) => s.setConfigOpen);
  return <TerminalConfigDialog open={open} onOpenChange={setOpen} />;
}

/**
 * What stands wrong with this terminal's sync, as the notice cell says it: the primary refusing
 * it, changes refused on the way, terminals on an older release; the first named on the face,
 * all of them in the title, and the badge's lines (less what it says of itself and the advice
 * to tap it) in the details. Null while none of them holds.
 */
export function syncTrouble(v: SyncBadgeView) {
  const view = describeSyncBadge(v);
  const notAccepted = v.status === 'refused';
  const wrong: { label: string; title: string }[] = [];
  if (notAccepted) wrong.push({ label: view.label, title: 'The primary does not accept this terminal' });
  if (view.refused > 0) wrong.push({ label: `${view.refused} refused`, title: `${counted(view.refused, 'synced change')} refused` });
  if (view.older.length > 0) wrong.push({ label: `Update ${view.older.join(', ')}`, title: view.older.map(olderReleaseLine).join('; ') });
  if (wrong.length === 0) return null;
  return {
    label: wrong[0].label,
    title: wrong.map((w) => w.title).join('; '),
    notAccepted,
    lines: view.lines.slice(2).filter((line) => line !== REFUSED_ADVICE),
  };
}

/**
 * What stands wrong with this terminal's sync, for the notice cell (`syncTrouble`): said there
 * rather than on the badge, which keeps one width whatever comes, so that nothing beside it
 * moves. Its button opens the terminal's configuration.
 */
export function useSyncNotice(): ScreenNotice | null {
  const trouble = syncTrouble(useSyncStatus());
  const setConfigOpen = useTerminalSyncStore((st) => st.setConfigOpen);
  const said = JSON.stringify(trouble);
  return useMemo(() => {
    if (!trouble) return null;
    return {
      key: 'sync',
      label: trouble.label,
      title: trouble.title,
      tone: trouble.notAccepted ? 'danger' : 'warning',
      details: (
        <div role="alert" className="space-y-2 rounded-md border border-amber-500/60 bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-950/40 dark:text-amber-100" data-testid="sync-notice-details">
          {trouble.notAccepted && <p className="font-semibold">The primary does not accept this terminal.</p>}
          {trouble.lines.map((line) => (
            <p key={line}>{line}</p>
          ))}
          <Button variant="outline" size="lg" className="text-foreground" onClick={() => setConfigOpen(true)}>
            {trouble.notAccepted ? 'Join again with the manager PIN' : 'Terminal Configuration'}
          </Button>
        </div>
      ),
    };
    // Remade when what it says changes, not at every poll of the state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [said, setConfigOpen]);
}

/**
 * The sync state of this terminal; a tap opens its configuration. Its width is its id's and role's
 * alone: the messages queued while offline, or the changes still to apply once linked, are a count
 * on its corner, and what stands wrong is said in the notice cell (`useSyncNotice`).
 */
export function SyncStatusBadge({ className }: { className?: string }) {
  useSyncStatePolling();
  const s = useSyncStatus();
  // Only another terminal's locks matter, and there are none while this one is alone.
  useTableLocksPolling(s.status === 'connected');
  const view = describeSyncBadge(s);
  const look = STATUS_LOOK[s.status] ?? OTHER_LOOK;
  const setConfigOpen = useTerminalSyncStore((st) => st.setConfigOpen);
  const waiting = view.queued > 0 ? view.queued : s.status === 'connected' ? view.behind : 0;
  return (
    <TooltipProvider>
      <Tooltip delayDuration={200}>
        <TooltipTrigger asChild>
          <button
            type="button"
            title="Click to configure terminal sync"
            aria-label="Terminal sync"
            onClick={() => setConfigOpen(true)}
            className={mergeClasses('relative inline-flex h-11 items-center gap-2 rounded-full px-3 py-1 text-xs', look.pill, className)}
            data-status={s.status}
          >
            <span className="relative flex h-2 w-2">
              {s.status === 'connecting' && (
                <span className={mergeClasses('absolute inline-flex h-full w-full animate-ping rounded-full opacity-75', look.dot)} />
              )}
              <span
                className={mergeClasses('relative inline-flex h-2 w-2 rounded-full', look.dot, s.status === 'connecting' && 'animate-pulse')}
              />
            </span>
            <span className="max-w-[3rem] truncate font-bold xl:max-w-[4rem]">{s.terminalId}</span>
            <span>({view.shortRole})</span>
            {waiting > 0 && (
              <CountBubble className={view.queued > 0 ? 'bg-orange-500 text-white' : 'bg-blue-600 text-white'} data-testid="sync-waiting">
                {waiting}
              </CountBubble>
            )}
          </button>
        </TooltipTrigger>
        <TooltipContent side="bottom">
          {view.lines.map((line) => (
            <div key={line}>{line}</div>
          ))}
        </TooltipContent>
      </Tooltip>
    </TooltipProvider>
  );
}
