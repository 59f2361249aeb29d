// This terminal's identity in the sync network: its id and name, its role, and the
// primary's address (for a client) or the sync server's ports (for the primary).
import { useEffect, useState } from 'react';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Button } from '@/components/ui/button';
import type { JoinCode, TerminalConfig, TerminalRole } from '@/lib/bindings';
import { mergeClasses } from '@/lib/utils';
import { ManagerPinField, MIN_PIN, pinRefusal } from '@/components/ui/manager-pin-field';
import { usePermissions } from '@/lib/auth/permissions';
import { JoinedTerminalsSection } from './joined-terminals-section';
import { useIssueJoinCode, useRejoinPrimary, useTerminalConfig, useUpdateTerminalConfig } from '../hooks/use-terminal-sync';

export const DEFAULT_WEBSOCKET_PORT = 8765;
export const DEFAULT_REST_PORT = 8766;

export interface TerminalConfigForm {
  terminalId: string;
  terminalName: string;
  role: TerminalRole;
  primaryAddress: string;
  backupAddress: string;
  websocketPort: string;
  restPort: string;
}

export const STARTING_FORM: TerminalConfigForm = {
  terminalId: 'T1',
  terminalName: 'Terminal 1',
  role: 'client',
  primaryAddress: '',
  backupAddress: '',
  websocketPort: String(DEFAULT_WEBSOCKET_PORT),
  restPort: String(DEFAULT_REST_PORT),
};

export function formFromConfig(config: TerminalConfig): TerminalConfigForm {
  return {
    terminalId: config.terminalId,
    terminalName: config.terminalName,
    role: config.role,
    primaryAddress: config.primaryAddress ?? '',
    backupAddress: config.backupAddress ?? '',
    websocketPort: String(config.websocketPort),
    restPort: String(config.restPort),
  };
}

/** A port as typed, or the default where it does not read as a port number. */
function port(text: string, fallback: number) {
  const n = /^\s*\d+\s*$/.test(text) ? Number.parseInt(text, 10) : NaN;
  return Number.isFinite(n) && n > 0 && n <= 65535 ? n : fallback;
}

/** The configuration to send, or the reason the form cannot be saved. */
export function configFromForm(form: TerminalConfigForm): { config: TerminalConfig } | { error: string } {
  const terminalId = form.terminalId.trim();
  if (!terminalId) return { error: 'Terminal ID is required' };
  const primaryAddress = form.primaryAddress.trim();
  if (form.role !== 'primary' && !primaryAddress) return { error: 'Primary address is required for backup/client terminals' };
  const backupAddress = form.backupAddress.trim();
  const config: TerminalConfig = {
    terminalId,
    terminalName: form.terminalName.trim() || terminalId,
    role: form.role,
    websocketPort: port(form.websocketPort, DEFAULT_WEBSOCKET_PORT),
    restPort: port(form.restPort, DEFAULT_REST_PORT),
  };
  if (primaryAddress) config.primaryAddress = primaryAddress;
  if (backupAddress) config.backupAddress = backupAddress;
  return { config };
}

const ROLE_HINT: Partial<Record<TerminalRole, string>> = {
  primary: 'Runs the sync server. Other terminals connect to this one.',
  client: 'Connects to primary server for sync.',
};

function Field({ id, label, hint, ...input }: { id: string; label: string; hint?: string } & React.InputHTMLAttributes<HTMLInputElement>) {
  return (
    <div className="space-y-1">
      <Label htmlFor={id}>{label}</Label>
      <Input id={id} className="h-11" {...input} />
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

/** The time of day until which a join code holds, as the owner reads it. */
function joinCodeUntil(expiresAt: string): string {
  const at = new Date(expiresAt);
  return Number.isNaN(at.getTime()) ? expiresAt : at.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

// On the primary: a code for one terminal to type beside the manager PIN while wrong PINs from the
// network hold joining back.
function JoinCodeSection() {
  const issue = useIssueJoinCode();
  const [issued, setIssued] = useState<JoinCode | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const run = () => {
    setProblem(null);
    issue.mutate(undefined, {
      onSuccess: (code) => setIssued(code),
      onError: (e) => setProblem(e instanceof Error ? e.message : String(e)),
    });
  };
  return (
    <section className="space-y-2">
      <h3 className="text-sm font-semibold">Joining Terminals</h3>
      <p className="text-xs text-muted-foreground">
        When a new terminal cannot join because of too many incorrect PIN attempts, issue a join code and type it
        there with the manager PIN.
      </p>
      <Button type="button" variant="outline" className="h-11" onClick={run} disabled={issue.isPending}>
        {issue.isPending ? 'Issuing...' : issued ? 'Issue New Join Code' : 'Issue Join Code'}
      </Button>
      {issued && (
        <div role="status" className="rounded-md border p-3">
          <p className="font-mono text-2xl font-semibold tracking-widest">{issued.code}</p>
          <p className="text-xs text-muted-foreground">
            Lets one terminal join, until {joinCodeUntil(issued.expiresAt)}.
          </p>
        </div>
      )}
      {problem && (
        <p role="alert" className="text-sm text-red-600">
          {problem}
        </p>
      )}
    </section>
  );
}

// On a client or backup: the primary's sync key taken again, for a primary that no longer accepts the
// one this terminal holds (it was set up again, or restored on another machine). Nothing else changes here.
function JoinAgainSection() {
  const rejoin = useRejoinPrimary();
  const [pin, setPin] = useState('');
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const run = () => {
    const refusal = pinRefusal(pin);
    if (refusal) return setOutcome({ ok: false, text: refusal });
    setOutcome(null);
    rejoin.mutate(pin, {
      onSuccess: () => {
        setPin('');
        setOutcome({ ok: true, text: 'Joined the primary again.' });
      },
      onError: (e) => setOutcome({ ok: false, text: e instanceof Error ? e.message : String(e) }),
    });
  };
  return (
    <section className="space-y-2">
      <h3 className="text-sm font-semibold">Join the Primary Again</h3>
      <p className="text-xs text-muted-foreground">
        When the primary no longer accepts this terminal, join it again with the manager PIN. This terminal keeps its
        ID, orders and settings.
      </p>
      <ManagerPinField id="rejoin-pin" value={pin} onChange={setPin} />
      <Button type="button" variant="outline" className="h-11" onClick={run} disabled={rejoin.isPending || pin.length < MIN_PIN}>
        {rejoin.isPending ? 'Joining...' : 'Join Again'}
      </Button>
      {outcome && (
        <p role={outcome.ok ? 'status' : 'alert'} className={mergeClasses('text-sm', outcome.ok ? 'text-green-600' : 'text-red-600')}>
          {outcome.text}
        </p>
      )}
    </section>
  );
}

export function TerminalConfigDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const loaded = useTerminalConfig(open);
  const update = useUpdateTerminalConfig();
  const [form, setForm] = useState<TerminalConfigForm>(STARTING_FORM);
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const config = loaded.data as TerminalConfig | undefined;
  const { mayRun } = usePermissions();

  // A reopened dialog starts without the last outcome; a reload after saving keeps it.
  useEffect(() => {
    if (open) setNote(null);
  }, [open]);
  useEffect(() => {
    if (open && config) setForm(formFromConfig(config));
  }, [open, config]);

  const set = (key: keyof TerminalConfigForm) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setForm((f) => ({ ...f, [key]: e.target.value }));

  const save = () => {
    const built = configFromForm(form);
    if ('error' in built) return setNote({ ok: false, text: built.error });
    setNote(null);
    update.mutate(built.config, {
      onSuccess: () => setNote({ ok: true, text: 'Configuration saved successfully!' }),
      onError: (e) => setNote({ ok: false, text: `Failed to save: ${e instanceof Error ? e.message : String(e)}` }),
    });
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-y-auto sm:max-w-lg">
        <DialogHeader>
          <DialogTitle>Terminal Configuration</DialogTitle>
        </DialogHeader>
        {loaded.isLoading ? (
          <p className="py-6 text-center text-sm text-muted-foreground">Loading configuration...</p>
        ) : (
          <DialogForm onSubmit={save} onCancel={() => onOpenChange(false)} submitLabel={update.isPending ? 'Saving...' : 'Save Configuration'} submitDisabled={update.isPending}>
            <section className="space-y-3">
              <h3 className="text-sm font-semibold">Terminal Identity</h3>
              <Field id="terminal-id" label="Terminal ID" placeholder="T1" hint="Used in order/KOT numbers (e.g., T1-001)" value={form.terminalId} onChange={set('terminalId')} />
              <Field id="terminal-name" label="Terminal Name" placeholder="Counter 1" value={form.terminalName} onChange={set('terminalName')} />
            </section>
            <section className="space-y-2">
              <h3 className="text-sm font-semibold">Role</h3>
              <div className="flex gap-2" role="group" aria-label="Role">
                {(['primary', 'client'] as const).map((role) => (
                  <button
                    key={role}
                    type="button"
                    aria-pressed={form.role === role}
                    onClick={() => setForm((f) => ({ ...f, role }))}
                    className={mergeClasses(
                      'h-11 flex-1 rounded-md border text-sm font-medium capitalize',
                      form.role === role ? 'border-primary bg-primary text-primary-foreground' : 'bg-background hover:bg-muted',
                    )}
                  >
                    {role}
                  </button>
                ))}
              </div>
              {ROLE_HINT[form.role] && <p className="text-xs text-muted-foreground">{ROLE_HINT[form.role]}</p>}
            </section>
            {form.role === 'primary' ? (
              <section className="space-y-3">
                <h3 className="text-sm font-semibold">Server Ports</h3>
                <div className="grid grid-cols-2 gap-3">
                  <Field id="websocket-port" label="WebSocket Port" placeholder="8765" inputMode="numeric" value={form.websocketPort} onChange={set('websocketPort')} />
                  <Field id="rest-port" label="REST Port" placeholder="8766" inputMode="numeric" value={form.restPort} onChange={set('restPort')} />
                </div>
              </section>
            ) : (
              <section className="space-y-3">
                <h3 className="text-sm font-semibold">Server Addresses</h3>
                <Field id="primary-address" label="Primary Server IP" placeholder="192.168.1.100" value={form.primaryAddress} onChange={set('primaryAddress')} />
              </section>
            )}
            {config?.role === 'primary' && <JoinCodeSection />}
            {config?.role === 'primary' && mayRun('get_terminal_credentials') && <JoinedTerminalsSection />}
            {config && config.role !== 'primary' && <JoinAgainSection />}
            {note && (
              <p role={note.ok ? 'status' : 'alert'} className={mergeClasses('text-sm', note.ok ? 'text-green-600' : 'text-red-600')}>
                {note.text}
              </p>
            )}
          </DialogForm>
        )}
      </DialogContent>
    </Dialog>
  );
}
