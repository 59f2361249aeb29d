import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { authApi } from '@/lib/api';
import { useAuthStore } from '../stores/auth-store';
import type { Role, Session } from '../stores/auth-types';
import { useSessionCheck } from './use-session-check';

export const authKeys = {
  all: ['auth'] as const,
  session: ['auth', 'session'] as const,
  activeUsers: ['auth', 'activeUsers'] as const,
};

/** A user offered on the sign-in screen. */
export interface LoginUser {
  id: string;
  username: string;
  displayName: string;
  role: Role;
}

export function useLoginMutation() {
  return useMutation({
    mutationFn: (input: { username: string; password: string }) => authApi.login<Session>(input),
  });
}

export function usePinLoginMutation() {
  return useMutation({
    mutationFn: (input: { username: string; pin: string }) => authApi.pinLogin<Session>(input),
  });
}

/**
 * Signs out: ends the stored session at the back end when there is one, then, whether
 * that worked or not, empties the store and marks everything under ["auth"] stale.
 * A failure of the back end is passed on after the local sign-out.
 */
export async function endSession(client: QueryClient): Promise<void> {
  const token = useAuthStore.getState().token;
  try {
    if (token) await authApi.logout(token);
  } finally {
    useAuthStore.getState().clearAuth();
    void client.invalidateQueries({ queryKey: authKeys.all });
  }
}

export function useLogoutMutation() {
  const client = useQueryClient();
  return useMutation({ mutationFn: () => endSession(client) });
}

/** The session check under the name the screens use. */
export const useSessionQuery = useSessionCheck;

export function useActiveUsersQuery() {
  return useQuery({
    queryKey: authKeys.activeUsers,
    queryFn: () => authApi.getActiveUsersForLogin<LoginUser[]>(),
    staleTime: 30_000,
  });
}

/** Keeps digits only, at most six of them. */
export function pinDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/**
 * The password rules the forms check before sending; the first broken rule's text, or
 * null. `minText` differs between the forms that use it.
 */
export function passwordRuleError(password: string, minText: string): string | null {
  if (password.length < 8) return minText;
  if (!/[A-Z]/.test(password)) return 'Password must contain at least one uppercase letter';
  if (!/[a-z]/.test(password)) return 'Password must contain at least one lowercase letter';
  if (!/[0-9]/.test(password)) return 'Password must contain at least one number';
  return null;
}

/** The checks of the own-password forms, in their order; null when all pass. */
export function ownPasswordChangeError(current: string, next: string, confirm: string, signedIn: boolean): string | null {
  if (!current.trim()) return 'Please enter your current password';
  if (!next.trim()) return 'Please enter a new password';
  const rule = passwordRuleError(next, 'Password must be at least 8 characters long');
  if (rule) return rule;
  if (confirm !== next) return 'Passwords do not match';
  if (next === current) return 'New password must be different from current password';
  if (!signedIn) return 'Not authenticated';
  return null;
}
