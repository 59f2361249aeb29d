import { lazy, Suspense, useEffect, useRef, useState, type FormEvent } from 'react';
import { toast } from 'sonner';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { ErrorBox } from '@/components/ui/error-box';
import { Check, Copy } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { VisibilityToggle } from '@/components/ui/password-field';
import { PinInput } from '@/components/ui/pin-input';
import { Spinner } from '@/components/ui/spinner';
import { authApi } from '@/lib/auth/api';
import { useAuthStore, type Session } from '@/lib/auth/auth-store';
import { passwordRuleError } from '@/lib/password-rules';
import { errorMessage } from '@/lib/utils';
import { useActiveUsersQuery, useLoginMutation, usePinAfterChoice, usePinLoginMutation } from '../hooks/use-auth';

// The list primitive is the heaviest part of the sign-in; it is fetched beside the users,
// which the list waits for anyway, so the screen shows without it.
const PinUserSelect = lazy(() => import('./pin-user-select').then((m) => ({ default: m.PinUserSelect })));

function PinUserSelectLoading({ placeholder }: { placeholder: string }) {
  return (
    <button type="button" id="login-user" disabled className="flex h-12 w-full items-center rounded-md border border-input bg-background px-3 text-sm text-muted-foreground opacity-50">
      {placeholder}
    </button>
  );
}

// Only users with a PIN are offered; the rest are told where a PIN is set.
export const PIN_LIST_NOTE = 'Only users with a PIN are listed. No PIN yet? Sign in with your password, then set one under My Account → Login PIN.';

type Mode = 'pin' | 'password' | 'recovery';

const WELCOME_DELAY_MS = 1500;

/** The form's own check of a recovery; the first failing rule's text, or null. */
export function recoveryFormError(key: string, password: string, confirm: string): string | null {
  const normalised = key.trim().toUpperCase();
  if (!normalised) return 'Recovery key is required';
  if (!/^[A-Z0-9]{24}$/.test(normalised)) return 'Recovery key must be exactly 24 characters (A-Z, 0-9)';
  if (!password) return 'New password is required';
  const rule = passwordRuleError(password);
  if (rule) return rule;
  if (password !== confirm) return 'Passwords do not match';
  return null;
}

export function LoginScreen({ restaurantName = 'Restaurant POS' }: { restaurantName?: string }) {
  const signedOutBecause = useAuthStore((s) => s.signedOutBecause);
  const [mode, setMode] = useState<Mode>('pin');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [chosenUser, setChosenUser] = useState('');
  const [pin, setPin] = useState('');
  const [recoveryKey, setRecoveryKey] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [showNewPassword, setShowNewPassword] = useState(false);
  const [recoveryError, setRecoveryError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [recovering, setRecovering] = useState(false);
  const [newRecoveryKey, setNewRecoveryKey] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [signedIn, setSignedIn] = useState<Session | null>(null);

  const users = useActiveUsersQuery();
  const login = useLoginMutation();
  const pinLogin = usePinLoginMutation();
  const busy = login.isPending || pinLogin.isPending;
  // Set once the user picks a mode or signs in: a late default-mode answer then changes nothing.
  const userActed = useRef(false);
  const pinChoice = usePinAfterChoice(setChosenUser);

  // A shown password hides itself again after a moment, so it is not left on screen.
  useEffect(() => {
    if (!showPassword) return;
    const timer = setTimeout(() => setShowPassword(false), 2000);
    return () => clearTimeout(timer);
  }, [showPassword]);

  useEffect(() => {
    if (!signedIn) return;
    const timer = setTimeout(() => useAuthStore.getState().setAuth(signedIn), WELCOME_DELAY_MS);
    return () => clearTimeout(timer);
  }, [signedIn]);

  const switchMode = (next: Mode) => {
    userActed.current = true;
    resetTo(next);
  };

  const resetTo = (next: Mode) => {
    setMode(next);
    setUsername('');
    setPassword('');
    setChosenUser('');
    setPin('');
    setRecoveryKey('');
    setNewPassword('');
    setConfirmPassword('');
    setRecoveryError(null);
    setConfirming(false);
    setNewRecoveryKey(null);
    setCopied(false);
    login.reset();
    pinLogin.reset();
  };

  const resetToRef = useRef(resetTo);
  resetToRef.current = resetTo;
  const modeRef = useRef(mode);
  modeRef.current = mode;
  useEffect(() => {
    let live = true;
    authApi
      .getDefaultLoginMode()
      .then((answer) => {
        if (!live || userActed.current || (answer !== 'password' && answer !== 'pin')) return;
        if (modeRef.current !== answer) resetToRef.current(answer);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (busy || !username.trim() || !password.trim()) return;
    userActed.current = true;
    login.mutate({ username: username.trim(), password: password.trim() }, { onSuccess: setSignedIn });
  };

  const submitPin = (event: FormEvent) => {
    event.preventDefault();
    const user = users.data?.find((u) => u.id === chosenUser);
    if (busy || !user || pin.length < 4) return;
    userActed.current = true;
    pinLogin.mutate(
      { username: user.username, pin },
      {
        onSuccess: setSignedIn,
        onError: () => {
          setPin('');
          pinChoice.pinField.current?.focus();
        },
      },
    );
  };

  const submitRecovery = async (event: FormEvent) => {
    event.preventDefault();
    if (recovering) return;
    const problem = recoveryFormError(recoveryKey, newPassword, confirmPassword);
    if (problem) {
      setRecoveryError(problem);
      return;
    }
    setRecoveryError(null);
    if (!confirming) {
      setConfirming(true);
      return;
    }
    setRecovering(true);
    try {
      const key = await authApi.recoverWithKey(recoveryKey.trim().toUpperCase(), newPassword);
      toast.success('Password reset successfully.');
      setNewRecoveryKey(key);
    } catch (error) {
      setRecoveryError(errorMessage(error));
    } finally {
      setConfirming(false);
      setRecovering(false);
    }
  };

  const editRecovery = (setter: (v: string) => void) => (value: string) => {
    setter(value);
    setConfirming(false);
  };

  const copyKey = async () => {
    if (!newRecoveryKey) return;
    await navigator.clipboard?.writeText(newRecoveryKey).catch(() => undefined);
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  if (signedIn) {
    return (
      <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-background p-6 text-foreground" data-testid="login-welcome">
        <h1 className="text-2xl font-bold">{`Welcome back, ${signedIn.user.displayName}!`}</h1>
        <p className="text-muted-foreground">Setting up your workspace...</p>
        <Spinner className="h-8 w-8" />
      </div>
    );
  }

  const failed = mode !== 'recovery' ? (login.error ?? pinLogin.error) : null;
  const failedText = failed ? errorMessage(failed).trim() || 'Login failed. Please check your credentials.' : null;
  const userList = users.data ?? [];
  const userPlaceholder = users.isLoading ? 'Loading users...' : userList.length === 0 ? 'No users with PIN set up' : 'Choose a user';

  return (
    <div className="flex min-h-screen items-center justify-center bg-background p-6 text-foreground" data-testid="login-screen">
      <div className="w-full max-w-md space-y-6">
        <div className="text-center">
          <h1 className="text-3xl font-bold">{restaurantName}</h1>
          <p className="mt-1 text-muted-foreground">Sign in to continue</p>
        </div>
        <Card>
          <CardHeader>
            <CardTitle>{mode === 'recovery' ? 'Reset Password' : 'Login'}</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            {mode !== 'recovery' && (
              <div className="grid grid-cols-2 gap-2" role="group" aria-label="Sign-in mode">
                <Button type="button" size="lg" variant={mode === 'password' ? 'default' : 'outline'} disabled={busy} aria-pressed={mode === 'password'} onClick={() => switchMode('password')}>
                  Password
                </Button>
                <Button type="button" size="lg" variant={mode === 'pin' ? 'default' : 'outline'} disabled={busy} aria-pressed={mode === 'pin'} onClick={() => switchMode('pin')}>
                  PIN
                </Button>
              </div>
            )}
            {signedOutBecause && !failedText && (
              <p role="alert" className="rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-950 dark:text-amber-100" data-testid="signed-out-notice">
                {signedOutBecause}
              </p>
            )}
            <ErrorBox>{failedText}</ErrorBox>

            {mode === 'password' && (
              <form className="space-y-4" onSubmit={submitPassword}>
                <div className="space-y-2">
                  <Label htmlFor="login-username">Username</Label>
                  <Input id="login-username" className="h-12" autoFocus autoComplete="username" placeholder="Enter your username" value={username} onChange={(e) => setUsername(e.target.value)} />
                </div>
                <div className="space-y-2">
                  <Label htmlFor="login-password">Password</Label>
                  <div className="relative">
                    <Input
                      id="login-password"
                      className="h-12 pr-12"
                      type={showPassword ? 'text' : 'password'}
                      autoComplete="current-password"
                      placeholder="Enter your password"
                      value={password}
                      onChange={(e) => setPassword(e.target.value)}
                    />
                    <VisibilityToggle shown={showPassword} onToggle={() => setShowPassword((s) => !s)} label="password" />
                  </div>
                </div>
                <Button type="submit" size="touch" className="w-full" disabled={busy || !username.trim() || !password.trim()}>
                  {login.isPending ? 'Signing in...' : 'Sign In'}
                </Button>
              </form>
            )}

            {mode === 'pin' && (
              <form className="space-y-4" onSubmit={submitPin}>
                <div className="space-y-2">
                  <Label htmlFor="login-user">Select User</Label>
                  <Suspense fallback={<PinUserSelectLoading placeholder={userPlaceholder} />}>
                    <PinUserSelect value={chosenUser} disabled={users.isLoading || busy} placeholder={userPlaceholder} users={userList} select={pinChoice.select} content={pinChoice.content} />
                  </Suspense>
                </div>
                <div className="space-y-2">
                  <Label htmlFor="login-pin">PIN</Label>
                  <PinInput
                    ref={pinChoice.pinField}
                    id="login-pin"
                    className="h-12 text-center text-lg"
                    placeholder="Enter 4-6 digit PIN"
                    disabled={!chosenUser}
                    value={pin}
                    onChange={setPin}
                  />
                  <p className="text-xs text-muted-foreground">4-6 digit PIN</p>
                </div>
                <Button type="submit" size="touch" className="w-full" disabled={busy || !chosenUser || pin.length < 4}>
                  {pinLogin.isPending ? 'Signing in...' : 'Sign In with PIN'}
                </Button>
              </form>
            )}

            {mode === 'recovery' && newRecoveryKey && (
              <div className="space-y-4" data-testid="new-recovery-key">
                <p className="text-sm font-medium text-green-700 dark:text-green-400">Password reset successfully.</p>
                <h3 className="font-semibold">New Recovery Key — Save This Now</h3>
                <p className="text-sm text-muted-foreground">
                  Your previous recovery key has been used. A new one has been generated. Write it down and store it securely — you will not see it again.
                </p>
                <div className="flex items-center gap-2">
                  <code className="flex-1 break-all rounded-md bg-muted p-3 font-mono text-base">{newRecoveryKey}</code>
                  <Button type="button" variant="outline" size="icon" className="h-11 w-11" aria-label="Copy recovery key" onClick={copyKey}>
                    {copied ? <Check className="h-4 w-4" /> : <Copy className="h-4 w-4" />}
                  </Button>
                </div>
                <Button type="button" size="touch" className="w-full" onClick={() => switchMode('password')}>
                  Continue to Login
                </Button>
              </div>
            )}

            {mode === 'recovery' && !newRecoveryKey && (
              <form className="space-y-4" onSubmit={submitRecovery}>
                <ErrorBox>{recoveryError}</ErrorBox>
                <div className="space-y-2">
                  <Label htmlFor="recovery-key">Recovery Key</Label>
                  <Input
                    id="recovery-key"
                    className="h-12 font-mono uppercase"
                    autoFocus
                    maxLength={24}
                    placeholder="Enter your 24-character recovery key"
                    value={recoveryKey}
                    onChange={(e) => editRecovery(setRecoveryKey)(e.target.value.toUpperCase().slice(0, 24))}
                  />
                </div>
                <div className="space-y-2">
                  <Label htmlFor="recovery-new-password">New Password</Label>
                  <div className="relative">
                    <Input
                      id="recovery-new-password"
                      className="h-12 pr-12"
                      type={showNewPassword ? 'text' : 'password'}
                      placeholder="Enter new password"
                      value={newPassword}
                      onChange={(e) => editRecovery(setNewPassword)(e.target.value)}
                    />
                    <VisibilityToggle shown={showNewPassword} onToggle={() => setShowNewPassword((s) => !s)} label="new password" />
                  </div>
                  <p className="text-xs text-muted-foreground">Min 8 characters, with uppercase, lowercase, and a number</p>
                </div>
                <div className="space-y-2">
                  <Label htmlFor="recovery-confirm">Confirm Password</Label>
                  <Input
                    id="recovery-confirm"
                    className="h-12"
                    type={showNewPassword ? 'text' : 'password'}
                    placeholder="Confirm new password"
                    value={confirmPassword}
                    onChange={(e) => editRecovery(setConfirmPassword)(e.target.value)}
                  />
                </div>
                {confirming && (
                  <p role="status" className="rounded-md border border-amber-500/50 bg-amber-500/10 p-3 text-sm text-amber-800 dark:text-amber-300">
                    This will reset the owner password and invalidate the recovery key. Click again to confirm.
                  </p>
                )}
                <Button
                  type="submit"
                  size="touch"
                  variant={confirming ? 'destructive' : 'default'}
                  className="w-full"
                  disabled={recovering || !recoveryKey.trim() || !newPassword || !confirmPassword}
                >
                  {recovering ? 'Resetting password...' : confirming ? 'Confirm Reset Password' : 'Reset Password'}
                </Button>
                <Button type="button" variant="link" className="w-full" onClick={() => switchMode('password')}>
                  Back to Login
                </Button>
              </form>
            )}
          </CardContent>
        </Card>
        {mode === 'password' && (
          <div className="space-y-1 text-center text-sm text-muted-foreground">
            <p>Use your username and password to sign in</p>
            <Button type="button" variant="link" onClick={() => switchMode('recovery')}>
              Forgot Password?
            </Button>
          </div>
        )}
        {mode === 'pin' && (
          <div className="space-y-1 text-center text-sm text-muted-foreground">
            <p>Quick sign in with your PIN</p>
            <p data-testid="pin-list-note">{PIN_LIST_NOTE}</p>
          </div>
        )}
        {mode === 'recovery' && !newRecoveryKey && <p className="text-center text-sm text-muted-foreground">Enter the recovery key you saved during setup</p>}
      </div>
    </div>
  );
}
