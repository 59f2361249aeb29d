// The session store: who is signed in, with which token and permissions, until when. It
// lives in lib/ because every feature reads it; the command layer takes its token from
// here through session-token.ts.
import { create } from 'zustand';
import type { LoginResult, User } from '@/lib/bindings';
import { setSessionTokenSource } from '@/lib/session-token';
import { secureAuthStorage } from './secure-auth-storage';

export type Role = 'owner' | 'manager' | 'cashier' | 'waiter' | 'kitchen' | 'bar' | (string & {});

/**
 * The signed-in user as the session keeps it: the user record of the sign-in, whose
 * members beyond these four a session file written by an earlier version may lack.
 */
export type SessionUser = Pick<User, 'id' | 'username' | 'displayName'> & { role: Role } & Partial<
  Omit<User, 'id' | 'username' | 'displayName' | 'role'>
>;

/** The answer of login, pin_login and validate_session, as the store holds it. */
export type Session = Omit<LoginResult, 'user'> & { user: SessionUser };

/** Exactly what the session file holds. */
export type StoredSession = Pick<Session, 'user' | 'token' | 'permissions' | 'expiresAt'>;

export interface AuthState {
  user: SessionUser | null;
  token: string | null;
  permissions: string[];
  expiresAt: string | null;
  isInitialized: boolean;
  /** Why the till signed this page out itself (the back end no longer takes the session); shown at sign-in. */
  signedOutBecause: string | null;
  setAuth: (session: Session) => void;
  clearAuth: () => void;
  /** Signs out because the back end refused the session, saying so at sign-in; nothing when no one is signed in. */
  sessionEnded: (reason: string) => void;
  initializeFromSecureStorage: () => Promise<void>;
  hasPermission: (code: string) => boolean;
  hasAnyPermission: (codes: readonly string[]) => boolean;
  hasAllPermissions: (codes: readonly string[]) => boolean;
  isSessionExpired: () => boolean;
  isAuthenticated: () => boolean;
  isOwner: () => boolean;
  isManager: () => boolean;
  isOwnerOrManager: () => boolean;
  hasRole: (role: Role) => boolean;
}

/** True when the expiry is missing, does not parse, or is not later than now. */
export function hasExpired(expiresAt: string | null | undefined, now: number = Date.now()): boolean {
  if (!expiresAt) return true;
  const at = Date.parse(expiresAt);
  return Number.isNaN(at) || at <= now;
}

const signedOut = { user: null, token: null, permissions: [] as string[], expiresAt: null };

/** The back end's refusals of a session that no longer stands (ended, expired, its user switched off). */
export const SESSION_REFUSALS: readonly string[] = ['Invalid or expired session', 'User account is deactivated'];

/** What the sign-in screen says after the till signed a page out for a refused session. */
export const SIGNED_OUT_TEXT = 'You were signed out: the till no longer accepts your session (it ended, or your account was switched off). Sign in again, or ask a manager.';

/** Whether `e`, as a command rejected, is the back end refusing the session. */
export function isSessionRefusal(e: unknown): boolean {
  const text = typeof e === 'string' ? e : e instanceof Error ? e.message : '';
  return SESSION_REFUSALS.includes(text.trim());
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...signedOut,
  isInitialized: false,
  signedOutBecause: null,

  setAuth: (session) => {
    const record = {
      user: session.user,
      token: session.token,
      permissions: session.permissions ?? [],
      expiresAt: session.expiresAt,
    };
    set({ ...record, signedOutBecause: null });
    secureAuthStorage.setAuth(record).catch((error) => {
      console.error('Failed to persist auth to secure storage:', error);
    });
  },

  clearAuth: () => {
    set({ ...signedOut, isInitialized: true, signedOutBecause: null });
    secureAuthStorage.clearAuth().catch((error) => {
      console.error('Failed to clear auth from secure storage:', error);
    });
  },

  sessionEnded: (reason) => {
    if (!get().token) return;
    get().clearAuth();
    set({ signedOutBecause: reason });
  },

  initializeFromSecureStorage: async () => {
    try {
      const stored = await secureAuthStorage.getAuth();
      if (stored && !hasExpired(stored.expiresAt)) {
        set({
          user: stored.user,
          token: stored.token,
          permissions: stored.permissions ?? [],
          expiresAt: stored.expiresAt,
          isInitialized: true,
        });
        return;
      }
      set({ ...signedOut, isInitialized: true });
      if (stored) await secureAuthStorage.clearAuth();
    } catch (error) {
      console.error('Failed to initialize auth from secure storage:', error);
      set({ ...signedOut, isInitialized: true });
    }
  },

  hasPermission: (code) => get().permissions.includes(code),
  hasAnyPermission: (codes) => codes.some((c) => get().permissions.includes(c)),
  hasAllPermissions: (codes) => codes.every((c) => get().permissions.includes(c)),
  isSessionExpired: () => !get().token || hasExpired(get().expiresAt),
  isAuthenticated: () => Boolean(get().user && get().token) && !get().isSessionExpired(),
  isOwner: () => get().user?.role === 'owner',
  isManager: () => get().user?.role === 'manager',
  isOwnerOrManager: () => get().isOwner() || get().isManager(),
  hasRole: (role) => get().user?.role === role,
}));

/** The session store under its shell name. */
export const authStore = useAuthStore;

setSessionTokenSource(() => useAuthStore.getState().token);
