import { useEffect, useRef } from 'react';
import { Toaster as Sonner, toast } from 'sonner';
import { useLockStore } from '@/features/auth/stores/lock-store';
import { useThemeStore } from '@/features/theme/stores/theme-store';
import { useAuthStore } from '@/lib/auth/auth-store';

/**
 * The notification area: top right below the screens' top bars (the billing screen's
 * publishes its height, which grows when it wraps), left of a sheet open at the right
 * edge, above everything but the menus and lists a person opens, hidden while the screen
 * is locked.
 * When the session ends its notifications go with it, so that none of them stands over
 * the sign-in screen that follows.
 */
export function Toaster() {
  const locked = useLockStore((s) => s.isLocked);
  const theme = useThemeStore((s) => s.resolvedTheme);
  const token = useAuthStore((s) => s.token);
  const signedInBefore = useRef(Boolean(token));
  useEffect(() => {
    if (signedInBefore.current && !token) toast.dismiss();
    signedInBefore.current = Boolean(token);
  }, [token]);
  if (locked) return null;
  // Left of a sheet open at the right edge (components/ui/sheet.tsx publishes its width), never over it.
  return (
    <Sonner
      position="top-right"
      offset={{ top: 'calc(var(--top-bar-bottom, 64px) + 8px)', right: 'calc(var(--right-sheet-width, 0px) + 16px)' }}
      richColors
      closeButton
      theme={theme}
      toastOptions={{ duration: 4000 }}
      style={{ zIndex: 9999 }}
    />
  );
}
