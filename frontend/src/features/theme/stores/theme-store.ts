import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { emit } from '@/lib/platform';

export type Theme = 'light' | 'dark' | 'system';
export type ResolvedTheme = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'pos-theme';
export const THEME_CHANGED_EVENT = 'theme:changed';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function systemPrefersDark(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(theme: Theme): ResolvedTheme {
  if (theme === 'system') return systemPrefersDark() ? 'dark' : 'light';
  return theme;
}

export function applyTheme(resolved: ResolvedTheme): void {
  if (typeof document === 'undefined') return;
  document.documentElement.classList.toggle('dark', resolved === 'dark');
}

export function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark' || value === 'system';
}

export interface ThemeState {
  theme: Theme;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: Theme) => void;
  /** Takes a theme chosen elsewhere (another window or tab) without announcing it again. */
  adoptTheme: (theme: Theme) => void;
}

export const useThemeStore = create<ThemeState>()(
  persist(
    (set) => ({
      theme: 'system',
      resolvedTheme: resolveTheme('system'),
      setTheme: (theme) => {
        const resolvedTheme = resolveTheme(theme);
        applyTheme(resolvedTheme);
        set({ theme, resolvedTheme });
        // A plain browser has no host to carry the event; that is fine.
        try {
          emit(THEME_CHANGED_EVENT, { theme }).catch(() => undefined);
        } catch {
          /* no bridge */
        }
      },
      adoptTheme: (theme) => {
        const resolvedTheme = resolveTheme(theme);
        applyTheme(resolvedTheme);
        set({ theme, resolvedTheme });
      },
    }),
    {
      name: THEME_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ theme: s.theme }),
      merge: (persisted, current) => {
        const theme = isTheme((persisted as { theme?: unknown } | undefined)?.theme)
          ? (persisted as { theme: Theme }).theme
          : current.theme;
        return { ...current, theme, resolvedTheme: resolveTheme(theme) };
      },
    },
  ),
);

export const themeStore = useThemeStore;

applyTheme(useThemeStore.getState().resolvedTheme);
