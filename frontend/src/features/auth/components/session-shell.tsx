import { useEffect, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { useLockStore } from '@/features/lock/stores/lock-store';
import { useSettings } from '@/features/settings/hooks/use-settings';
import { useIdleTimer } from '../hooks/use-idle-timer';
import { useAuthStore } from '../stores/auth-store';
import { LockScreen } from './lock-screen';
import { LoginScreen } from './login-screen';
import { PasswordChangeRequiredScreen } from './password-change-required-screen';
import { QuickSwitchUserDialog } from './quick-switch-user-dialog';

/** Locks the screen for a user with a PIN; anyone else only hears how to get one. */
export function lockIfPossible() {
  if (useAuthStore.getState().user?.hasPin) useLockStore.getState().lock();
  else toast.warning('Set up your PIN in user settings to use app lock');
}

/**
 * What stands between the signed-in screens and the person at the terminal: the sign-in
 * screen, the forced password change, the idle and keyboard locks, and the lock screen.
 */
export function SessionShell({ children, restaurantName }: { children: (actions: { openSwitchUser: () => void }) => ReactNode; restaurantName?: string }) {
  const isInitialized = useAuthStore((s) => s.isInitialized);
  const user = useAuthStore((s) => s.user);
  const authenticated = useAuthStore((s) => s.isAuthenticated());
  const isLocked = useLockStore((s) => s.isLocked);
  const unlock = useLockStore((s) => s.unlock);
  const lock = useLockStore((s) => s.lock);
  const settings = useSettings();
  const [switching, setSwitching] = useState(false);

  useEffect(() => {
    if (!isInitialized) void useAuthStore.getState().initializeFromSecureStorage();
  }, [isInitialized]);

  useEffect(() => {
    if (!authenticated && isLocked) unlock();
  }, [authenticated, isLocked, unlock]);

  const minutes = Number(settings.data?.autoLockTimeoutMinutes ?? 0);
  useIdleTimer({ timeoutMinutes: minutes, onIdle: lock, enabled: authenticated && !isLocked && Boolean(user?.hasPin) && minutes > 0 });

  useEffect(() => {
    if (!authenticated) return;
    const onKey = (event: KeyboardEvent) => {
      if (!event.ctrlKey || event.altKey || event.metaKey) return;
      const key = event.key.toLowerCase();
      if (key !== 'l' && key !== 'u') return;
      event.preventDefault();
      if (useLockStore.getState().isLocked) return;
      if (key === 'l') lockIfPossible();
      else setSwitching(true);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [authenticated]);

  if (!isInitialized) return null;
  if (!authenticated) return <LoginScreen restaurantName={restaurantName || settings.data?.restaurantName || undefined} />;
  if (user?.mustChangePassword) return <PasswordChangeRequiredScreen />;
  return (
    <>
      <div inert={isLocked || undefined} aria-hidden={isLocked || undefined} className="h-full">
        {children({ openSwitchUser: () => setSwitching(true) })}
      </div>
      <QuickSwitchUserDialog open={switching} onOpenChange={setSwitching} />
      {isLocked && <LockScreen />}
    </>
  );
}
