import { QueryClient } from '@tanstack/react-query';

/** The page's one query cache, with the shell's defaults. */
export function createQueryClient(): QueryClient {
  // Every call goes to this terminal's own program, which answers whatever the LAN does: a
  // till whose cable is out is offline to its browser, yet its screens must keep working.
  // So nothing waits for the browser to think itself online again.
  return new QueryClient({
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
