import { useQuery } from '@tanstack/react-query';
import { authApi } from '@/lib/api';
import { shellQueryKeys } from '@/lib/query-keys';
import { hasExpired, useAuthStore } from '../stores/auth-store';
import type { Session } from '../stores/auth-types';

/**
 * Asks the back end whether the stored session still stands. An expired or refused
 * session ends signed out, never half signed in.
 */
export async function checkSession(): Promise<Session | null> {
  const state = useAuthStore.getState();
  if (!state.token || hasExpired(state.expiresAt)) {
    state.clearAuth();
    return null;
  }
  try {
    const session = await authApi.validateSession<Session>(state.token);
    useAuthStore.getState().setAuth(session);
    return session;
  } catch {
    useAuthStore.getState().clearAuth();
    return null;
  }
}

export function useSessionCheck() {
  const isInitialized = useAuthStore((s) => s.isInitialized);
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: shellQueryKeys.session,
    queryFn: checkSession,
    staleTime: 300_000,
    retry: false,
    enabled: isInitialized && Boolean(token),
  });
}
