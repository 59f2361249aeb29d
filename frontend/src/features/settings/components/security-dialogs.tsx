// The Security section's three dialogs: setting or changing the manager PIN, resetting it
// with the owner's password, and regenerating the owner's recovery key.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { Check, Copy, Download } from '@/components/ui/icons';
import { Label } from '@/components/ui/label';
import { PasswordField } from '@/components/ui/password-field';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { PinInput } from '@/components/ui/pin-input';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { settingsApi, settingsKeys } from '@/lib/settings';
import { newManagerPinError } from '../rules';

type DialogProps = { open: boolean; onOpenChange: (open: boolean) => void };

function PinField({ id, label, value, onChange }: { id: string; label: string; value: string; onChange: (v: string) => void }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <PinInput id={id} className="h-11" placeholder={label === 'Current PIN' ? 'Enter current PIN' : label === 'Confirm PIN' ? undefined : 'Enter 4-6 digit PIN'} value={value} onChange={onChange} />
    </div>
  );
}

type PinFields = { current: string; ownerPassword: string; pin: string; confirm: string };
const EMPTY: PinFields = { current: '', ownerPassword: '', pin: '', confirm: '' };

/**
 * The fields, the message under them and the submission of a manager PIN dialog: fresh on
 * every opening; the dialog's checks first, then the command; on success the toast, the
 * dialog closed and the PIN status and settings read afresh, else the command's text.
 */
function usePinForm(open: boolean, onOpenChange: (open: boolean) => void) {
  const client = useQueryClient();
  const [fields, setFields] = useState(EMPTY);
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    setFields(EMPTY);
    setMessage(null);
  }, [open]);

  const field = (key: keyof PinFields) => ({ value: fields[key], onChange: (v: string) => setFields((f) => ({ ...f, [key]: v })) });
  const submit = async (problem: string | null, run: () => Promise<unknown>, success: string) => {
    if (problem) return setMessage(problem);
    setMessage(null);
    setSaving(true);
    try {
      await run();
      notify.success(success);
      onOpenChange(false);
      void client.invalidateQueries({ queryKey: settingsKeys.all });
    } catch (error) {
      setMessage(errorMessage(error));
    } finally {
      setSaving(false);
    }
  };
  return { fields, field, message, saving, submit };
}

export function ManagerPinDialog({ open, onOpenChange, hasPin }: DialogProps & { hasPin: boolean }) {
  const form = usePinForm(open, onOpenChange);
  const { current, pin, confirm } = form.fields;
  const submit = () =>
    form.submit(
      newManagerPinError(hasPin ? 'change' : 'set', { current, pin, confirm }),
      // The first PIN is set with an empty current PIN.
      () => settingsApi.updateManagerPin(hasPin ? current : '', pin),
      hasPin ? 'Manager PIN changed' : 'Manager PIN set successfully',
    );

  const action = hasPin ? 'Change PIN' : 'Set PIN';
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{hasPin ? 'Change Manager PIN' : 'Set Manager PIN'}</DialogTitle>
          <DialogDescription>{hasPin ? 'Enter your current PIN and choose a new one' : 'Create a PIN for authorizing sensitive operations'}</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void submit()} onCancel={() => onOpenChange(false)} submitLabel={form.saving ? 'Saving...' : action} submitDisabled={form.saving}>
          <ErrorBox>{form.message}</ErrorBox>
          {hasPin && <PinField id="manager-pin-current" label="Current PIN" {...form.field('current')} />}
          <PinField id="manager-pin-new" label={hasPin ? 'New PIN' : 'PIN'} {...form.field('pin')} />
          <PinField id="manager-pin-confirm" label="Confirm PIN" {...form.field('confirm')} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

export function ResetManagerPinDialog({ open, onOpenChange }: DialogProps) {
  const form = usePinForm(open, onOpenChange);
  const { ownerPassword, pin, confirm } = form.fields;
  const submit = () =>
    form.submit(
      newManagerPinError('reset', { ownerPassword, pin, confirm }),
      () => settingsApi.resetManagerPin(ownerPassword, pin),
      'Manager PIN has been reset',
    );

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Reset Manager PIN</DialogTitle>
          <DialogDescription>Verify your owner password to set a new manager PIN</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void submit()} onCancel={() => onOpenChange(false)} submitLabel={form.saving ? 'Resetting...' : 'Reset PIN'} submitDisabled={form.saving}>
          <ErrorBox>{form.message}</ErrorBox>
          <PasswordField id="manager-pin-owner-password" label="Owner Password" {...form.field('ownerPassword')} autoComplete="current-password" placeholder="Enter your account password" />
          <PinField id="manager-pin-reset-new" label="New PIN" {...form.field('pin')} />
          <PinField id="manager-pin-reset-confirm" label="Confirm PIN" {...form.field('confirm')} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

/**
 * How the owner keeps a new recovery key: the same ways the set-up wizard offers, handed in
 * by the app. `copy` answers whether the key reached the clipboard.
 */
export interface RecoveryKeyActions {
  copy: (key: string) => Promise<boolean>;
  save: (key: string) => Promise<void>;
}

export function RegenerateRecoveryKeyDialog({ open, onOpenChange, actions }: DialogProps & { actions: RecoveryKeyActions }) {
  const [pin, setPin] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [key, setKey] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [working, setWorking] = useState(false);

  // Closing in any way forgets the PIN, the message, the key and the tick.
  const close = () => {
    setPin('');
    setMessage(null);
    setKey(null);
    setCopied(false);
    onOpenChange(false);
  };

  const regenerate = async () => {
    if (!pin) return setMessage('Manager PIN is required');
    setMessage(null);
    setWorking(true);
    try {
      setKey(await settingsApi.regenerateRecoveryKey(pin));
    } catch (error) {
      setMessage(errorMessage(error));
    } finally {
      setWorking(false);
    }
  };

  const copy = async () => {
    if (!key || !(await actions.copy(key))) return;
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? onOpenChange(true) : close())}>
      <DialogContent className="sm:max-w-lg">
        <DialogHeader>
          <DialogTitle>Regenerate Recovery Key</DialogTitle>
          <DialogDescription>{key ? 'Your new recovery key has been generated' : 'Enter manager PIN to generate a new recovery passphrase'}</DialogDescription>
        </DialogHeader>
        {key ? (
          <div className="space-y-4">
            <div className="space-y-3 rounded-md border border-amber-500/50 bg-amber-500/10 p-4">
              <div className="font-semibold">New Recovery Key — Save This Now</div>
              <p className="text-sm">Your previous recovery key is now invalid. Write down the new key and store it securely — you will not see it again.</p>
              <div className="select-all break-all rounded bg-background p-3 text-center font-mono text-xl tracking-wider" data-testid="recovery-key">
                {key}
              </div>
              <div className="flex gap-2">
                <Button variant="outline" size="lg" onClick={() => void copy()} aria-label="Copy recovery key">
                  {copied ? <Check className="mr-2 h-4 w-4" aria-hidden /> : <Copy className="mr-2 h-4 w-4" aria-hidden />}
                  {copied ? 'Copied' : 'Copy'}
                </Button>
                <Button variant="outline" size="lg" onClick={() => key && void actions.save(key)}>
                  <Download className="mr-2 h-4 w-4" aria-hidden />
                  Save to File
                </Button>
              </div>
            </div>
            <DialogFooter>
              <Button size="lg" onClick={close}>
                Close
              </Button>
            </DialogFooter>
          </div>
        ) : (
          <DialogForm onSubmit={() => void regenerate()} onCancel={close} submitLabel={working ? 'Regenerating...' : 'Regenerate'} submitDisabled={working}>
            <ErrorBox>{message}</ErrorBox>
            <ManagerPinField id="recovery-manager-pin" label="Manager PIN" value={pin} onChange={setPin} />
          </DialogForm>
        )}
      </DialogContent>
    </Dialog>
  );
}
