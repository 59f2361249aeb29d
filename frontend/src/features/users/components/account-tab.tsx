import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { PasswordField } from '@/components/ui/password-field';
import { PinField } from '@/components/ui/pin-input';
import { SettingsRow, SettingsSection, SettingsSwitchRow } from '@/components/ui/settings-section';
import { useAuthStore } from '@/lib/auth/auth-store';
import { updateStoredUser } from '@/lib/auth/session';
import { ownPasswordChangeError } from '@/lib/password-rules';
import { errorMessage } from '@/lib/utils';
import { useChangePasswordMutation, useSetUserPinMutation, useUpdateOwnProfileMutation } from '../hooks/use-users';
import { pinFormError } from '../user-rules';

function ChangePasswordDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const user = useAuthStore((s) => s.user);
  const change = useChangePasswordMutation();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState<string | null>(null);

  useEffect(() => {
    if (open) {
      setCurrent('');
      setNext('');
      setConfirm('');
      setMessage(null);
    }
  }, [open]);

  const submit = () => {
    const problem = ownPasswordChangeError(current, next, confirm, Boolean(user));
    if (problem || !user) return setMessage(problem);
    setMessage(null);
    change.mutate(
      { userId: user.id, currentPassword: current, newPassword: next },
      {
        onSuccess: () => {
          toast.success('Password changed successfully');
          onOpenChange(false);
        },
        onError: (e) => setMessage(errorMessage(e)),
      },
    );
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Change Password</DialogTitle>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={() => onOpenChange(false)} submitLabel={change.isPending ? 'Changing...' : 'Change Password'} submitDisabled={change.isPending || !current || !next || !confirm}>
          <ErrorBox>{message}</ErrorBox>
          <PasswordField id="own-current" label="Current Password" value={current} onChange={setCurrent} autoComplete="current-password" toggle />
          <PasswordField id="own-new" label="New Password" value={next} onChange={setNext} autoComplete="new-password" toggle hint="At least 8 characters with uppercase, lowercase, and a number" />
          <PasswordField id="own-confirm" label="Confirm New Password" value={confirm} onChange={setConfirm} autoComplete="new-password" />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function OwnPinDialog({ open, onOpenChange, hadPin }: { open: boolean; onOpenChange: (open: boolean) => void; hadPin: boolean }) {
  const user = useAuthStore((s) => s.user);
  const setPinMutation = useSetUserPinMutation();
  const [pin, setPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const title = hadPin ? 'Change PIN' : 'Set PIN';

  useEffect(() => {
    if (open) {
      setPin('');
      setConfirm('');
      setMessage(null);
    }
  }, [open]);

  const submit = () => {
    const problem = pinFormError(pin, confirm) ?? (user ? null : 'Not authenticated');
    if (problem || !user) return setMessage(problem);
    setMessage(null);
    setPinMutation.mutate(
      { userId: user.id, pin },
      {
        onSuccess: () => {
          toast.success(hadPin ? 'PIN changed successfully' : 'PIN set successfully');
          onOpenChange(false);
        },
        onError: (e) => setMessage(errorMessage(e)),
      },
    );
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={() => onOpenChange(false)} submitLabel={title} submitDisabled={setPinMutation.isPending}>
          <ErrorBox>{message}</ErrorBox>
          <PinField id="own-pin" label="New PIN" value={pin} onChange={setPin} />
          <PinField id="own-pin-confirm" label="Confirm PIN" value={confirm} onChange={setConfirm} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

export function AccountTab() {
  const user = useAuthStore((s) => s.user);
  const profile = useUpdateOwnProfileMutation();
  // A call of its own, so that a sound switch does not read as a profile being saved.
  const sound = useUpdateOwnProfileMutation();
  const stored = {
    displayName: user?.displayName ?? '',
    email: user?.email ?? '',
    phone: user?.phone ?? '',
  };
  const [form, setForm] = useState(stored);
  const [changingPassword, setChangingPassword] = useState(false);
  const [changingPin, setChangingPin] = useState(false);

  useEffect(() => {
    setForm({ displayName: stored.displayName, email: stored.email, phone: stored.phone });
  }, [stored.displayName, stored.email, stored.phone]);

  const changed = (Object.keys(form) as (keyof typeof form)[]).filter((k) => form[k] !== stored[k]);

  const saveProfile = () => {
    const input = Object.fromEntries(changed.map((k) => [k, form[k]]));
    profile.mutate(input, {
      onSuccess: (updated) => {
        updateStoredUser(updated && typeof updated === 'object' ? { displayName: updated.displayName, email: updated.email, phone: updated.phone } : input);
        toast.success('Profile updated successfully');
      },
      onError: (e) => toast.error(errorMessage(e)),
    });
  };

  const toggleSound = (enabled: boolean) => {
    sound.mutate(
      { alertSoundEnabled: enabled },
      {
        onSuccess: (updated) => {
          const value = updated && typeof updated.alertSoundEnabled === 'boolean' ? updated.alertSoundEnabled : enabled;
          updateStoredUser({ alertSoundEnabled: value });
          toast.success(value ? 'Alert sounds enabled' : 'Alert sounds muted');
        },
        onError: (e) => toast.error(errorMessage(e)),
      },
    );
  };

  const field = (key: keyof typeof form, label: string, type = 'text') => (
    <div className="space-y-2">
      <Label htmlFor={`profile-${key}`}>{label}</Label>
      <Input id={`profile-${key}`} className="h-11" type={type} value={form[key]} onChange={(e) => setForm((f) => ({ ...f, [key]: e.target.value }))} />
    </div>
  );

  const hasPin = Boolean(user?.hasPin);
  return (
    <div className="space-y-6" data-testid="account-tab">
      <SettingsSection title="Profile" description="Update your display name, email, and phone number.">
        {field('displayName', 'Display Name')}
        {field('email', 'Email', 'email')}
        {field('phone', 'Phone', 'tel')}
        <div className="flex justify-end">
          <Button size="lg" disabled={changed.length === 0 || profile.isPending} onClick={saveProfile}>
            {profile.isPending ? 'Saving...' : 'Save Changes'}
          </Button>
        </div>
      </SettingsSection>
      <SettingsSection title="Sound Preferences" description="Control alert sounds for this account.">
        <SettingsSwitchRow
          label="Alert Sounds"
          description="Play sounds for new KOTs, ready orders, aggregator orders, and rush alerts."
          checked={user?.alertSoundEnabled !== false}
          onCheckedChange={toggleSound}
          disabled={sound.isPending}
        />
      </SettingsSection>
      <SettingsSection title="Password" description="Change your login password.">
        <SettingsRow label="Login Password" description="You will be logged out after changing your password.">
          <Button variant="outline" size="lg" onClick={() => setChangingPassword(true)}>
            Change Password
          </Button>
        </SettingsRow>
      </SettingsSection>
      <SettingsSection title="Login PIN" description="Set or change your quick login PIN.">
        <SettingsRow
          label={
            <span className="flex items-center gap-2">
              PIN Status <Badge variant={hasPin ? 'default' : 'secondary'}>{hasPin ? 'Set' : 'Not Set'}</Badge>
            </span>
          }
          description="A 4-6 digit PIN for quick login and manager overrides."
        >
          <Button variant="outline" size="lg" onClick={() => setChangingPin(true)}>
            {hasPin ? 'Change PIN' : 'Set PIN'}
          </Button>
        </SettingsRow>
      </SettingsSection>
      <ChangePasswordDialog open={changingPassword} onOpenChange={setChangingPassword} />
      <OwnPinDialog open={changingPin} onOpenChange={setChangingPin} hadPin={hasPin} />
    </div>
  );
}
