// On the primary, for the owner: the terminals that joined it, each syncing with a credential of
// its own, and the end of one such credential (a lost or replaced tablet stops syncing at once);
// beside them the terminals that joined before credentials and still sync with the installation's
// shared token, which the owner can retire for all of them at once.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import type { TerminalCredential } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import {
  useRetireSharedSyncToken,
  useRetireTerminalCredential,
  useSharedTokenTerminals,
  useTerminalCredentials,
} from '../hooks/use-terminal-sync';

/** A stored local time ("YYYY-MM-DD HH:MM:SS") as a person reads it; text that is no time stays as it is. */
export function credentialMoment(stored: string): string {
  const at = new Date(stored.replace(' ', 'T'));
  return Number.isNaN(at.getTime()) ? stored : formatDateTime(at);
}

/** "T4", "T4 and T5", "T4, T5 and T6". */
export function terminalNames(ids: readonly string[]): string {
  if (ids.length <= 1) return ids.join('');
  return `${ids.slice(0, -1).join(', ')} and ${ids[ids.length - 1]}`;
}

function CredentialRow({ credential, onRetire }: { credential: TerminalCredential; onRetire: () => void }) {
  const { terminalId, issuedAt, retiredAt } = credential;
  return (
    <li className="flex items-center justify-between gap-3 px-3 py-2">
      <div className="min-w-0">
        <p className="font-mono text-sm font-semibold">{terminalId}</p>
        <p className="text-xs text-muted-foreground">
          {issuedAt ? `Issued ${credentialMoment(issuedAt)}` : 'Joined before credentials'}
        </p>
      </div>
      {retiredAt ? (
        <span className="shrink-0 text-xs font-medium text-muted-foreground">Retired {credentialMoment(retiredAt)}</span>
      ) : (
        <Button type="button" variant="outline" className="h-11 shrink-0" aria-label={`Retire ${terminalId}`} onClick={onRetire}>
          Retire
        </Button>
      )}
    </li>
  );
}

function SharedTokenRow({ terminalId }: { terminalId: string }) {
  return (
    <li className="flex items-center justify-between gap-3 px-3 py-2">
      <div className="min-w-0">
        <p className="font-mono text-sm font-semibold">{terminalId}</p>
        <p className="text-xs text-amber-800 dark:text-amber-300">Syncs with the shared sync token</p>
      </div>
    </li>
  );
}

type Asked = { kind: 'credential'; terminalId: string; open: boolean } | { kind: 'shared'; terminals: string[]; open: boolean };

export function JoinedTerminalsSection() {
  const credentials = useTerminalCredentials(true);
  const shared = useSharedTokenTerminals(true);
  const retire = useRetireTerminalCredential();
  const retireShared = useRetireSharedSyncToken();
  // What was asked stays while the confirmation closes, so that its words do not change as it fades.
  const [asked, setAsked] = useState<Asked | null>(null);

  useEffect(() => {
    if (credentials.error) notify.error(errorMessage(credentials.error));
  }, [credentials.error]);
  useEffect(() => {
    if (shared.error) notify.error(errorMessage(shared.error));
  }, [shared.error]);

  const confirm = () => {
    if (!asked) return;
    if (asked.kind === 'shared') {
      const { terminals } = asked;
      retireShared.mutate(undefined, {
        onSuccess: (closed) =>
          notify.success(
            closed.length > 0
              ? `The shared sync token is retired: ${terminalNames(closed)} must join again`
              : 'The shared sync token was no longer in use',
          ),
        onError: (e) => notify.error(errorMessage(e)),
        onSettled: () => setAsked({ kind: 'shared', terminals, open: false }),
      });
      return;
    }
    const { terminalId } = asked;
    retire.mutate(terminalId, {
      onSuccess: (count) =>
        notify.success(
          count > 0 ? `${terminalId} stops syncing until it joins again` : `${terminalId} held no active credential`,
        ),
      onError: (e) => notify.error(errorMessage(e)),
      onSettled: () => setAsked({ kind: 'credential', terminalId, open: false }),
    });
  };

  const rows = credentials.data ?? [];
  const sharedIds = shared.data ?? [];
  const listed = [
    ...rows.map((c) => ({ id: c.terminalId, row: <CredentialRow key={c.terminalId} credential={c} onRetire={() => setAsked({ kind: 'credential', terminalId: c.terminalId, open: true })} /> })),
    ...sharedIds
      .filter((id) => !rows.some((c) => c.terminalId === id))
      .map((id) => ({ id, row: <SharedTokenRow key={id} terminalId={id} /> })),
  ].sort((a, b) => a.id.localeCompare(b.id, undefined, { numeric: true }));
  const pending = retire.isPending || retireShared.isPending;
  const confirmation =
    asked?.kind === 'shared'
      ? {
          title: 'Retire the shared sync token?',
          description: `${terminalNames(asked.terminals)} ${asked.terminals.length === 1 ? 'stops' : 'stop'} syncing at once, until ${asked.terminals.length === 1 ? 'it joins' : 'each joins'} again with the manager PIN. The token then opens nothing on this primary.`,
        }
      : {
          title: `Retire ${asked?.terminalId ?? ''}?`,
          description: `${asked?.terminalId ?? 'The terminal'} stops syncing at once, until it joins again with the manager PIN.`,
        };

  return (
    <section className="space-y-2" aria-labelledby="joined-terminals-title">
      <h3 id="joined-terminals-title" className="text-sm font-semibold">
        Joined terminals
      </h3>
      <p className="text-xs text-muted-foreground">
        Each terminal that joined this primary syncs with a credential of its own. Retire one to stop that terminal
        syncing at once.
      </p>
      {credentials.isLoading ? (
        <p className="text-sm text-muted-foreground">Loading terminals...</p>
      ) : credentials.isError ? (
        <p className="text-sm text-muted-foreground">The joined terminals could not be read.</p>
      ) : listed.length === 0 ? (
        <p className="text-sm text-muted-foreground">No terminal has joined this primary yet.</p>
      ) : (
        <ul className="divide-y rounded-md border" aria-label="Joined terminals">
          {listed.map((l) => l.row)}
        </ul>
      )}
      {shared.isSuccess &&
        (sharedIds.length > 0 ? (
          <div
            role="status"
            aria-label="Shared sync token"
            className="space-y-2 rounded-md border border-amber-500/50 bg-amber-500/10 p-3 text-sm text-amber-900 dark:text-amber-200"
          >
            <p>
              The installation&apos;s shared sync token still lets {terminalNames(sharedIds)} sync, pull this
              primary&apos;s data and download its backup: {sharedIds.length === 1 ? 'it' : 'they'} joined before
              terminals had credentials of their own. It closes by itself once{' '}
              {sharedIds.length === 1 ? 'it joins' : 'each joins'} again with the manager PIN.
            </p>
            <Button
              type="button"
              variant="outline"
              className="h-11"
              onClick={() => setAsked({ kind: 'shared', terminals: sharedIds, open: true })}
            >
              Retire Shared Token
            </Button>
          </div>
        ) : (
          <p role="status" aria-label="Shared sync token" className="text-xs text-muted-foreground">
            The shared sync token opens nothing here: every terminal syncs with a credential of its own.
          </p>
        ))}
      <ConfirmDialog
        open={asked?.open ?? false}
        onOpenChange={(open) => asked && !open && !pending && setAsked({ ...asked, open: false })}
        onConfirm={confirm}
        title={confirmation.title}
        description={confirmation.description}
        confirmText="Retire"
        variant="destructive"
        loading={pending}
        loadingText="Retiring..."
      />
    </section>
  );
}
