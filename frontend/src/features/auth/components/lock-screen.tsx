import { Lock } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { useLockStore } from '@/features/lock/stores/lock-store';
import { authApi } from '@/lib/api';
import { errorMessage } from '@/lib/utils';
import { pinDigits } from '../hooks/use-auth';
import { useAuthStore } from '../stores/auth-store';

function lockedAtText(iso: string | null): string | null {
  if (!iso) return null;
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return null;
  return at.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

/** Covers the whole window while the signed-in user's screen is locked. */
export function LockScreen() {
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const authenticated = useAuthStore((s) => s.isAuthenticated());
  const lockedAt = useLockStore((s) => s.lockedAt);
  const unlock = useLockStore((s) => s.unlock);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [verifying, setVerifying] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  const focusField = useCallback(() => field.current?.focus(), []);

  useEffect(() => {
    if (!authenticated) {
      unlock();
      useAuthStore.getState().clearAuth();
    }
  }, [authenticated, unlock]);

  useEffect(() => {
    const timer = setTimeout(focusField, 100);
    const onVisible = () => {
      if (document.visibilityState === 'visible') focusField();
    };
    window.addEventListener('focus', focusField);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('focus', focusField);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [focusField]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (verifying || pin.length < 4 || !token) return;
    setVerifying(true);
    setError(null);
    try {
      await authApi.verifyUserPin(token, pin);
      setPin('');
      unlock();
    } catch (failure) {
      setError(errorMessage(failure));
      setPin('');
      setTimeout(focusField, 50);
    } finally {
      setVerifying(false);
    }
  };

  const logout = () => {
    unlock();
    useAuthStore.getState().clearAuth();
  };

  const at = lockedAtText(lockedAt);
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label="Screen Locked"
      data-testid="lock-screen"
      className="fixed inset-0 z-[10000] flex items-center justify-center bg-background/95 p-6 text-foreground backdrop-blur"
      onClick={focusField}
    >
      <div className="w-full max-w-sm space-y-6 text-center">
        <div className="mx-auto flex h-16 w-16 items-center justify-center rounded-full bg-primary/10 text-primary">
          <Lock className="h-8 w-8" aria-hidden />
        </div>
        <div>
          <h1 className="text-2xl font-bold">Screen Locked</h1>
          <p className="mt-1 text-lg">{user?.displayName ?? 'User'}</p>
          {at && <p className="text-sm text-muted-foreground">{`Locked at ${at}`}</p>}
        </div>
        {user?.hasPin ? (
          <form className="space-y-3" onSubmit={submit}>
            <Input
              ref={field}
              aria-label="PIN"
              className="h-14 text-center text-2xl tracking-widest"
              type="password"
              inputMode="numeric"
              autoComplete="off"
              placeholder="Enter your PIN"
              value={pin}
              onChange={(e) => setPin(pinDigits(e.target.value))}
            />
            {error && (
              <p role="alert" className="text-sm text-destructive dark:text-red-300">
                {error}
              </p>
            )}
            <Button type="submit" size="touch" className="w-full" disabled={pin.length < 4 || verifying}>
              {verifying ? 'Verifying...' : 'Unlock'}
            </Button>
          </form>
        ) : (
          <div className="space-y-4">
            <p className="text-muted-foreground">No PIN configured for your account. Set up a PIN in user settings to use app lock.</p>
            <Button type="button" size="touch" className="w-full" onClick={logout}>
              Logout
            </Button>
          </div>
        )}
      </div>
    </div>
  );
}
