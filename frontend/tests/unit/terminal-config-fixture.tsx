// The Terminal Configuration dialog over a fake host, for the tests of its sections.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { TerminalConfigDialog } from '@/features/terminal-sync/components/terminal-config-dialog';
import type { TerminalConfig } from '@/lib/bindings';
import { installFakeBridge } from './fake-bridge';

export const terminalConfig = (role: TerminalConfig['role']): TerminalConfig => ({
  terminalId: role === 'primary' ? 'T1' : 'T2',
  terminalName: 'Front Desk',
  role,
  primaryAddress: role === 'primary' ? undefined : '10.0.0.5',
  websocketPort: 8765,
  restPort: 8766,
});

/** The open dialog over a host of `role`; `answer` answers every other command. */
export function showTerminalConfigDialog(role: TerminalConfig['role'], answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const host = installFakeBridge(async (cmd, args) => (cmd === 'get_terminal_config' ? terminalConfig(role) : answer(cmd, args)));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <TerminalConfigDialog open onOpenChange={() => undefined} />
    </QueryClientProvider>,
  );
  return host;
}
