import { useEffect, useRef, useState } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { errorMessage } from '@/lib/utils';
import { settingsApi } from '@/lib/settings';
import { managerPinReady } from '../rules';

/**
 * Asks for the manager PIN and checks it before a sensitive change goes ahead. The PIN may
 * have 4 to 6 digits, as the set-up and the Security section let it be set.
 */
export function ManagerAuthDialog({
  open,
  onOpenChange,
  onAuthorized,
  title = 'Manager Authorization Required',
  description = 'Enter manager PIN to continue',
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Gets the verified PIN, for a command that checks it again; runs before the dialog closes. */
  onAuthorized: (pin: string) => void;
  title?: string;
  description?: string;
}) {
  const [pin, setPin] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const [verifying, setVerifying] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setPin('');
    setMessage(null);
    const timer = setTimeout(() => field.current?.focus(), 100);
    return () => clearTimeout(timer);
  }, [open]);

  const close = () => {
    setPin('');
    onOpenChange(false);
  };

  const verify = async () => {
    setVerifying(true);
    try {
      await settingsApi.verifyManagerPin(pin);
      const verified = pin;
      setPin('');
      onAuthorized(verified);
      onOpenChange(false);
    } catch (error) {
      setMessage(errorMessage(error) || 'PIN verification failed');
      setPin('');
      field.current?.focus();
    } finally {
      setVerifying(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? onOpenChange(true) : close())}>
      <DialogContent className="sm:max-w-sm">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void verify()} onCancel={close} submitLabel={verifying ? 'Verifying...' : 'Verify'} submitDisabled={verifying || !managerPinReady(pin)}>
          <ErrorBox>{message}</ErrorBox>
          <ManagerPinField id="manager-auth-pin" ref={field} label="Manager PIN" value={pin} onChange={setPin} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}
