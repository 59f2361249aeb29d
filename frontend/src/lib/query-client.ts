import { MutationCache, QueryCache, QueryClient } from '@tanstack/react-query';
import { isSessionRefusal } from './auth/auth-store';
import { confirmSessionRefused } from './auth/session';

// A read or write the back end refuses because the session no longer stands (its user switched
// off by a manager, or signed out elsewhere) signs the page out and says why, rather than leaving
// the screen to read the refusal as an empty report or list.
const onError = (error: unknown) => {
  if (isSessionRefusal(error)) void confirmSessionRefused();
};

/** The page's one query cache, with the shell's defaults. */
export function createQueryClient(): QueryClient {
  // Every call goes to this terminal's own program, which answers whatever the LAN does: a
  // till whose cable is out is offline to its browser, yet its screens must keep working.
  // So nothing waits for the browser to think itself online again.
  return new QueryClient({
    queryCache: new QueryCache({ onError }),
    mutationCache: new MutationCache({ onError }),
    defaultOptions: {
      queries: {
        networkMode: 'always',
        staleTime: 300_000,
        gcTime: 300_000,
        retry: 1,
        retryDelay: 1_000,
        refetchOnWindowFocus: true,
      },
      mutations: { networkMode: 'always', retry: false },
    },
  });
}
