import { useState, type FormEvent } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/components/ui/card';
import { ErrorBox } from '@/components/ui/error-box';
import { KeyRound } from '@/components/ui/icons';
import { PasswordField } from '@/components/ui/password-field';
import { useAuthStore } from '@/lib/auth/auth-store';
import { ownPasswordChangeError } from '@/lib/password-rules';
import { errorMessage } from '@/lib/utils';
import { useChangePasswordMutation } from '../hooks/use-users';

/** Stands in place of every screen until an account on default credentials picks its own password. */
export function PasswordChangeRequiredScreen() {
  const user = useAuthStore((s) => s.user);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  const change = useChangePasswordMutation();
  // From the call's start until the sign-out that follows success, the form takes nothing more.
  const finished = change.isPending || change.isSuccess;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (finished) return;
    const problem = ownPasswordChangeError(current, next, confirm, Boolean(user));
    if (problem || !user) {
      setMessage(problem);
      return;
    }
    setMessage(null);
    change.mutate({ userId: user.id, currentPassword: current, newPassword: next }, { onError: (failure) => setMessage(errorMessage(failure)) });
  };

  return (
    <div className="fixed inset-0 z-[9000] flex items-center justify-center overflow-y-auto bg-background p-6 text-foreground" data-testid="password-change-required">
      <Card className="w-full max-w-md">
        <CardHeader className="text-center">
          <div className="mx-auto mb-2 flex h-12 w-12 items-center justify-center rounded-full bg-amber-500/15 text-amber-600 dark:text-amber-400">
            <KeyRound className="h-6 w-6" aria-hidden />
          </div>
          <CardTitle>Password Change Required</CardTitle>
          <CardDescription>For security reasons, you must change your password before continuing. This is required for accounts using default credentials.</CardDescription>
        </CardHeader>
        <CardContent>
          <form className="space-y-4" onSubmit={submit}>
            <ErrorBox>{message}</ErrorBox>
            <fieldset className="space-y-4" disabled={finished}>
              <PasswordField id="forced-current" label="Current Password" value={current} onChange={setCurrent} autoComplete="current-password" toggle autoFocus />
              <PasswordField id="forced-new" label="New Password" value={next} onChange={setNext} autoComplete="new-password" toggle hint="Must be at least 8 characters with uppercase, lowercase, and a number" />
              <PasswordField id="forced-confirm" label="Confirm New Password" value={confirm} onChange={setConfirm} autoComplete="new-password" />
              <Button type="submit" size="touch" className="w-full" disabled={finished || !current || !next || !confirm}>
                {change.isPending ? 'Changing Password...' : 'Change Password & Continue'}
              </Button>
            </fieldset>
            <p className="text-center text-xs text-muted-foreground">You will be logged out after changing your password for security.</p>
          </form>
        </CardContent>
      </Card>
    </div>
  );
}
