import { Toaster as Sonner } from 'sonner';
import { useLockStore } from '@/features/auth/stores/lock-store';
import { useThemeStore } from '@/features/theme/stores/theme-store';

/** The notification area: top right, above everything, hidden while the screen is locked. */
export function Toaster() {
  const locked = useLockStore((s) => s.isLocked);
  const theme = useThemeStore((s) => s.resolvedTheme);
  if (locked) return null;
  return <Sonner position="top-right" richColors closeButton theme={theme} toastOptions={{ duration: 4000 }} style={{ zIndex: 9999 }} />;
}
