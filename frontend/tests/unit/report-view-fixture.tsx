// Shows a report screen with a query cache of its own over a fake bridge that answers each
// command as the test says.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { installFakeBridge } from './fake-bridge';

export type Answer = (cmd: string, args: Record<string, unknown>) => unknown;

export function show(node: ReactNode, answer: Answer) {
  const bridge = installFakeBridge(async (cmd, args) => answer(cmd, args));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}>{node}</QueryClientProvider>);
  return bridge;
}
