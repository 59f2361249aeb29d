// Checking, changing and ending the signed-in session.
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { authApi, authKeys } from './api';
import { hasExpired, isSessionRefusal, SIGNED_OUT_TEXT, useAuthStore, type Session, type SessionUser } from './auth-store';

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
    const session = await authApi.validateSession(state.token);
    useAuthStore.getState().setAuth(session);
    return session;
  } catch (e) {
    if (isSessionRefusal(e)) useAuthStore.getState().sessionEnded(SIGNED_OUT_TEXT);
    else useAuthStore.getState().clearAuth();
    return null;
  }
}

let confirming: Promise<void> | null = null;

/**
 * After a call the back end refused for its session: the session is asked about once more (one
 * question however many calls were refused), and the page signs out, saying why, only when the
 * session it holds still does not stand. A refusal of a session the page no longer holds (an
 * answer to a call made before a switch of user) signs no one out.
 */
export function confirmSessionRefused(): Promise<void> {
  const token = useAuthStore.getState().token;
  if (!token) return Promise.resolve();
  confirming ??= authApi
    .validateSession(token)
    .then(
      () => undefined,
      (e) => {
        if (isSessionRefusal(e) && useAuthStore.getState().token === token) useAuthStore.getState().sessionEnded(SIGNED_OUT_TEXT);
      },
    )
    .finally(() => {
      confirming = null;
    });
  return confirming;
}

export function useSessionCheck() {
  const isInitialized = useAuthStore((s) => s.isInitialized);
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: authKeys.session,
    queryFn: checkSession,
    staleTime: 300_000,
    retry: false,
    enabled: isInitialized && Boolean(token),
  });
}

/** Resolves once the queries fetching at the call have answered, or after `limit` ms. */
function fetchesLanded(client: QueryClient, limit: number): Promise<void> {
  const cache = client.getQueryCache();
  const pending = new Set(cache.findAll({ fetchStatus: 'fetching' }));
  return new Promise((resolve) => {
    const check = () => {
      for (const query of pending) if (query.state.fetchStatus !== 'fetching') pending.delete(query);
      if (pending.size > 0) return;
      clearTimeout(timer);
      unsubscribe();
      resolve();
    };
    const timer = setTimeout(() => {
      pending.clear();
      check();
    }, limit);
    const unsubscribe = cache.subscribe(check);
    check();
  });
}

/**
 * Signs out: empties the store and marks everything under ["auth"] stale, then ends the
 * stored session at the back end when there was one. The screens go first so that their
 * polls stop, and the session ends only once the calls they had already sent with it have
 * answered (a few seconds at most): otherwise a busy back end could see one of them after
 * the end and refuse it. A failure of the back end is passed on after the local sign-out.
 */
export async function endSession(client: QueryClient): Promise<void> {
  const token = useAuthStore.getState().token;
  const sent = fetchesLanded(client, 5_000);
  useAuthStore.getState().clearAuth();
  void client.invalidateQueries({ queryKey: authKeys.all });
  if (!token) return;
  await sent;
  await authApi.logout(token);
}

export function useLogoutMutation() {
  const client = useQueryClient();
  return useMutation({ mutationFn: () => endSession(client) });
}

/** Merges fresh values into the signed-in user kept in the session store. */
export function updateStoredUser(changes: Partial<SessionUser>) {
  const state = useAuthStore.getState();
  if (!state.user || !state.token || !state.expiresAt) return;
  state.setAuth({ user: { ...state.user, ...changes }, token: state.token, expiresAt: state.expiresAt, permissions: state.permissions });
}

/** The signed-in user's id, or the refusal the screens show when nobody is signed in. */
export function ownId(): string {
  const id = useAuthStore.getState().user?.id;
  if (!id) throw new Error('Not authenticated');
  return id;
}
