import { useState } from 'react';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { mergeClasses } from '@/lib/utils';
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

/** The sync state of this terminal; a tap opens its configuration. */
export function SyncStatusBadge({ className }: { className?: string }) {
  useSyncStatePolling();
  const s = useSyncStatus();
  // Only another terminal's locks matter, and there are none while this one is alone.
  useTableLocksPolling(s.status === 'connected');
  const view = describeSyncBadge(s);
  const look = STATUS_LOOK[s.status] ?? OTHER_LOOK;
  const [configOpen, setConfigOpen] = useState(false);
  return (
    <TooltipProvider>
      <TerminalConfigDialog open={configOpen} onOpenChange={setConfigOpen} />
      <Tooltip delayDuration={200}>
        <TooltipTrigger asChild>
          <button
            type="button"
            title="Click to configure terminal sync"
            aria-label="Terminal sync"
            onClick={() => setConfigOpen(true)}
            className={mergeClasses('inline-flex h-11 items-center gap-2 rounded-full px-3 py-1 text-xs', look.pill, className)}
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
            <span className="max-w-[5rem] truncate font-bold">{s.terminalId}</span>
            <span>({view.shortRole})</span>
            {s.status === 'refused' && <span className="font-semibold">{view.label}</span>}
            {view.queued > 0 && <span className="rounded bg-orange-500 px-1.5 text-white">{view.queued}</span>}
            {view.behind > 0 && s.status === 'connected' && <span className="font-semibold">Behind {view.behind}</span>}
            {view.refused > 0 && <span className="rounded bg-red-600 px-1.5 text-white">{view.refused} refused</span>}
            {view.older.length > 0 && (
              <span className="rounded bg-amber-500 px-1.5 text-white" title={view.older.map(olderReleaseLine).join('\n')}>
                Update {view.older.join(', ')}
              </span>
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
