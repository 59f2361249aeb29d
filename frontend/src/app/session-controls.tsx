import { lazy, Suspense, useEffect, useState, type ReactNode } from 'react';
import { lockIfPossible, useLockStore } from '@/features/auth/stores/lock-store';
import { useAuthStore } from '@/lib/auth/auth-store';
import { Waiting } from './screen-guard';

// Both are rare on a till, so neither weighs on the first load: the dialog is fetched
// when it is first opened and stays mounted afterwards, so that it can close as usual.
const QuickSwitchUserDialog = lazy(() =>
  import('@/features/auth/components/quick-switch-user-dialog').then((m) => ({ default: m.QuickSwitchUserDialog })),
);
const PasswordChangeRequiredScreen = lazy(() =>
  import('@/features/users/components/password-change-required-screen').then((m) => ({
    default: m.PasswordChangeRequiredScreen,
  })),
);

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
  const [switchOpened, setSwitchOpened] = useState(false);
  if (switching && !switchOpened) setSwitchOpened(true);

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

  if (user?.mustChangePassword) {
    return (
      <Suspense fallback={<Waiting text="Loading..." />}>
        <PasswordChangeRequiredScreen />
      </Suspense>
    );
  }
  return (
    <>
      {children({ openSwitchUser: () => setSwitching(true) })}
      {switchOpened && (
        <Suspense fallback={null}>
          <QuickSwitchUserDialog open={switching} onOpenChange={setSwitching} />
        </Suspense>
      )}
    </>
  );
}
