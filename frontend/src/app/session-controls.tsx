import { useEffect, useState, type ReactNode } from 'react';
import { QuickSwitchUserDialog } from '@/features/auth/components/quick-switch-user-dialog';
import { lockIfPossible, useLockStore } from '@/features/auth/stores/lock-store';
import { PasswordChangeRequiredScreen } from '@/features/users/components/password-change-required-screen';
import { useAuthStore } from '@/lib/auth/auth-store';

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
