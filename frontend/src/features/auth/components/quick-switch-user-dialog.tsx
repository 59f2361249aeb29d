import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Label } from '@/components/ui/label';
import { PinInput } from '@/components/ui/pin-input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { useAuthStore } from '@/lib/auth/auth-store';
import { errorMessage } from '@/lib/utils';
import { useActiveUsersQuery, usePinAfterChoice, usePinLoginMutation } from '../hooks/use-auth';

export function QuickSwitchUserDialog({ open, onOpenChange, onCancel }: { open: boolean; onOpenChange: (open: boolean) => void; onCancel?: () => void }) {
  const current = useAuthStore((s) => s.user);
  const users = useActiveUsersQuery();
  const pinLogin = usePinLoginMutation();
  const [chosen, setChosen] = useState('');
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const userField = useRef<HTMLButtonElement>(null);
  const pinChoice = usePinAfterChoice(setChosen);
  // The user list takes the focus once it can: it is disabled while the users load.
  const focusUserList = useRef(false);

  useEffect(() => {
    if (open) {
      setChosen('');
      setPin('');
      setError(null);
      focusUserList.current = true;
    }
  }, [open]);

  const focusUserListIfReady = () => {
    if (!focusUserList.current || users.isLoading || !userField.current) return;
    focusUserList.current = false;
    userField.current.focus();
  };

  useEffect(focusUserListIfReady, [open, users.isLoading]);

  const others = (users.data ?? []).filter((u) => u.id !== current?.id);
  const switching = pinLogin.isPending;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const user = others.find((u) => u.id === chosen);
    if (!user || switching || pin.length < 4) return;
    setError(null);
    pinLogin.mutate(
      { username: user.username, pin: pin.trim() },
      {
        onSuccess: (session) => {
          useAuthStore.getState().setAuth(session);
          setPin('');
          onOpenChange(false);
        },
        onError: (failure) => setError(errorMessage(failure)),
      },
    );
  };

  const cancel = () => {
    setChosen('');
    setPin('');
    setError(null);
    onCancel?.();
    onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? onOpenChange(true) : cancel())}>
      <DialogContent
        className="sm:max-w-md"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          focusUserListIfReady();
        }}
      >
        <DialogHeader>
          <DialogTitle>Quick Switch User</DialogTitle>
          <DialogDescription>
            Currently logged in as: <span className="font-medium text-foreground">{current ? `${current.displayName} (${current.role})` : ''}</span>
          </DialogDescription>
        </DialogHeader>
        <form className="space-y-4" onSubmit={submit}>
          <ErrorBox>{error}</ErrorBox>
          <div className="space-y-2">
            <Label htmlFor="switch-user">Switch to User</Label>
            <Select value={chosen} {...pinChoice.select} disabled={users.isLoading || switching}>
              <SelectTrigger ref={userField} id="switch-user" className="h-12">
                <SelectValue placeholder={!users.isLoading && others.length === 0 ? 'No other users with PIN available' : 'Select a user...'} />
              </SelectTrigger>
              <SelectContent {...pinChoice.content}>
                {others.map((u) => (
                  <SelectItem key={u.id} value={u.id} className="min-h-11">
                    {`${u.displayName} (${u.role})`}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="space-y-2">
            <Label htmlFor="switch-pin">PIN</Label>
            <PinInput
              ref={pinChoice.pinField}
              id="switch-pin"
              className="h-12 text-center text-lg"
              placeholder="Enter 4-digit PIN"
              disabled={!chosen}
              value={pin}
              onChange={setPin}
            />
          </div>
          <DialogFooter className="gap-2">
            <Button type="button" variant="outline" size="lg" onClick={cancel}>
              Cancel
            </Button>
            <Button type="submit" size="lg" disabled={switching || !chosen || pin.length < 4}>
              {switching ? 'Switching...' : 'Switch User'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
