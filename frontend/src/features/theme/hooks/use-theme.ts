import { useEffect } from 'react';
import { listen, isDesktopShell } from '@/lib/platform';
import {
  applyTheme,
  isTheme,
  resolveTheme,
  THEME_CHANGED_EVENT,
  THEME_STORAGE_KEY,
  useThemeStore,
  type Theme,
} from '../stores/theme-store';

/**
 * Keeps the page's theme applied and follows changes made elsewhere: "theme:changed" from
 * any window, the system colour preference while the theme is "system", and the
 * "pos-theme" record written by another tab.
 */
export function useTheme() {
  const theme = useThemeStore((s) => s.theme);
  const resolvedTheme = useThemeStore((s) => s.resolvedTheme);
  const setTheme = useThemeStore((s) => s.setTheme);

  useEffect(() => {
    applyTheme(resolveTheme(theme));
  }, [theme]);

  useEffect(() => {
    const adopt = (value: unknown) => {
      if (isTheme(value)) useThemeStore.getState().adoptTheme(value);
    };

    let cancelled = false;
    let unlisten: (() => void) | null = null;
    if (isDesktopShell()) {
      listen<{ theme?: Theme }>(THEME_CHANGED_EVENT, (e) => adopt(e.payload?.theme))
        .then((u) => (cancelled ? u() : (unlisten = u)))
        .catch(() => undefined);
    }

    const media = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
    const onSystemChange = () => {
      if (useThemeStore.getState().theme === 'system') useThemeStore.getState().adoptTheme('system');
    };
    media?.addEventListener?.('change', onSystemChange);

    const onStorage = (e: StorageEvent) => {
      if (e.key !== THEME_STORAGE_KEY || !e.newValue) return;
      try {
        adopt((JSON.parse(e.newValue) as { state?: { theme?: unknown } }).state?.theme);
      } catch {
        /* a record that does not parse is ignored */
      }
    };
    window.addEventListener('storage', onStorage);

    return () => {
      cancelled = true;
      unlisten?.();
      media?.removeEventListener?.('change', onSystemChange);
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  return { theme, resolvedTheme, setTheme };
}
