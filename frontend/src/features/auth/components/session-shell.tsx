import { useEffect, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { useLockStore } from '@/features/lock/stores/lock-store';
import { useAuthStore } from '../stores/auth-store';
import { PasswordChangeRequiredScreen } from './password-change-required-screen';
import { QuickSwitchUserDialog } from './quick-switch-user-dialog';

/** Locks the screen for a user with a PIN; anyone else only hears how to get one. */
export function lockIfPossible() {
  if (useAuthStore.getState().user?.hasPin) useLockStore.getState().lock();
  else toast.warning('Set up your PIN in user settings to use app lock');
}

function anotherDialogOpen(): boolean {
  return document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;
}

/**
 * What the point-of-sale screen owes the signed-in user once the guard has let them in:
 * the forced password change in its place, Ctrl+L to lock, Ctrl+U and the quick
 * switch-user dialog. Sign-in, the idle lock and the lock screen are the guard's.
 */
export function SessionControls({ children }: { children: (actions: { openSwitchUser: () => void }) => ReactNode }) {
  const user = useAuthStore((s) => s.user);
  const authenticated = useAuthStore((s) => s.isAuthenticated());
  const [switching, setSwitching] = useState(false);

  useEffect(() => {
    if (!authenticated) return;
    const onKey = (event: KeyboardEvent) => {
      if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
      const key = event.key.toLowerCase();
      if (key !== 'l' && key !== 'u') return;
      event.preventDefault();
      if (useLockStore.getState().isLocked || useAuthStore.getState().user?.mustChangePassword) return;
      if (key === 'l') lockIfPossible();
      // Switching user under another open dialog would leave that dialog to the new user.
      else if (!anotherDialogOpen()) setSwitching(true);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [authenticated]);

  if (user?.mustChangePassword) return <PasswordChangeRequiredScreen />;
  return (
    <>
      {children({ openSwitchUser: () => setSwitching(true) })}
      <QuickSwitchUserDialog open={switching} onOpenChange={setSwitching} />
    </>
  );
}
