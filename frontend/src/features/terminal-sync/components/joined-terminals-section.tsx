// On the primary, for the owner: the terminals that joined it, each syncing with a credential of
// its own, and the end of one such credential (a lost or replaced tablet stops syncing at once).
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import type { TerminalCredential } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useRetireTerminalCredential, useTerminalCredentials } from '../hooks/use-terminal-sync';

/** A stored local time ("YYYY-MM-DD HH:MM:SS") as a person reads it; text that is no time stays as it is. */
export function credentialMoment(stored: string): string {
  const at = new Date(stored.replace(' ', 'T'));
  return Number.isNaN(at.getTime()) ? stored : formatDateTime(at);
}

function CredentialRow({ credential, onRetire }: { credential: TerminalCredential; onRetire: () => void }) {
  const { terminalId, issuedAt, retiredAt } = credential;
  return (
    <li className="flex items-center justify-between gap-3 px-3 py-2">
      <div className="min-w-0">
        <p className="font-mono text-sm font-semibold">{terminalId}</p>
        <p className="text-xs text-muted-foreground">Issued {credentialMoment(issuedAt)}</p>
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

export function JoinedTerminalsSection() {
  const credentials = useTerminalCredentials(true);
  const retire = useRetireTerminalCredential();
  // The terminal named stays while the confirmation closes, so that its words do not change as it fades.
  const [asked, setAsked] = useState<{ terminalId: string; open: boolean } | null>(null);

  useEffect(() => {
    if (credentials.error) notify.error(errorMessage(credentials.error));
  }, [credentials.error]);

  const confirm = () => {
    if (!asked) return;
    const { terminalId } = asked;
    retire.mutate(terminalId, {
      onSuccess: (count) =>
        notify.success(
          count > 0 ? `${terminalId} stops syncing until it joins again` : `${terminalId} held no active credential`,
        ),
      onError: (e) => notify.error(errorMessage(e)),
      onSettled: () => setAsked({ terminalId, open: false }),
    });
  };

  const rows = credentials.data ?? [];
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
      ) : rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">No terminal has joined this primary yet.</p>
      ) : (
        <ul className="divide-y rounded-md border" aria-label="Joined terminals">
          {rows.map((c) => (
            <CredentialRow key={c.terminalId} credential={c} onRetire={() => setAsked({ terminalId: c.terminalId, open: true })} />
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={asked?.open ?? false}
        onOpenChange={(open) => asked && !open && !retire.isPending && setAsked({ ...asked, open: false })}
        onConfirm={confirm}
        title={`Retire ${asked?.terminalId ?? ''}?`}
        description={`${asked?.terminalId ?? 'The terminal'} stops syncing at once, until it joins again with the manager PIN.`}
        confirmText="Retire"
        variant="destructive"
        loading={retire.isPending}
        loadingText="Retiring..."
      />
    </section>
  );
}
