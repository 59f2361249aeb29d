import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { credentialMoment, terminalNames } from '@/features/terminal-sync/components/joined-terminals-section';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { TerminalConfig, TerminalCredential } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { removeBridge } from './fake-bridge';
import { showTerminalConfigDialog } from './terminal-config-fixture';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

const OWNER = ['settings:edit_security'];

/**
 * The dialog over a host of `role` holding `rows`; a retirement marks the row retired, or throws
 * `refusal` when one is given.
 */
function showDialog(
  role: TerminalConfig['role'],
  permissions: string[],
  rows: TerminalCredential[],
  refusal?: Error,
  sharedToken: string[] = [],
) {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString(), permissions });
  let shared = [...sharedToken];
  return showTerminalConfigDialog(role, async (cmd, args) => {
    if (cmd === 'get_terminal_credentials') return rows.map((r) => ({ ...r }));
    if (cmd === 'get_shared_token_terminals') return [...shared];
    if (cmd === 'retire_terminal_credential') {
      if (refusal) throw refusal;
      const row = rows.find((r) => r.terminalId === args.terminalId);
      if (row) row.retiredAt = '2027-01-01 09:30:00';
      return row ? 1 : 0;
    }
    if (cmd === 'retire_shared_sync_token') {
      if (refusal) throw refusal;
      const closed = shared;
      for (const id of closed) rows.push({ terminalId: id, issuedAt: null, retiredAt: '2027-01-01 09:30:00' });
      shared = [];
      return closed;
    }
    return null;
  });
}

const joined = (): TerminalCredential[] => [
  { terminalId: 'T2', issuedAt: '2026-12-31 18:05:00', retiredAt: null },
  { terminalId: 'T3', issuedAt: '2026-12-30 10:00:00', retiredAt: '2026-12-31 08:00:00' },
];

beforeEach(() => Object.values(toast).forEach((f) => f.mockReset()));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('joined terminals in the terminal configuration', () => {
  it('lists each terminal with its issue time, and a retired one with its retirement instead of a button', async () => {
    showDialog('primary', OWNER, joined());
    const list = await screen.findByRole('list', { name: 'Joined terminals' });
    const [t2, t3] = within(list).getAllByRole('listitem');
    expect(t2.textContent).toContain(`T2Issued ${formatDateTime(new Date(2026, 11, 31, 18, 5))}`);
    expect(within(t2).getByRole('button', { name: 'Retire T2' })).toBeTruthy();
    expect(t3.textContent).toContain(`Retired ${formatDateTime(new Date(2026, 11, 31, 8, 0))}`);
    expect(within(t3).queryByRole('button')).toBeNull();
  });

  it('retires only after the confirmation, then reads the list again and says so', async () => {
    const host = showDialog('primary', OWNER, joined());
    fireEvent.click(await screen.findByRole('button', { name: 'Retire T2' }));
    const confirm = await screen.findByRole('dialog', { name: 'Retire T2?' });
    expect(confirm.textContent).toContain('T2 stops syncing at once, until it joins again with the manager PIN.');
    expect(host.calls.some((c) => c.cmd === 'retire_terminal_credential')).toBe(false);

    fireEvent.click(within(confirm).getByRole('button', { name: 'Retire' }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('T2 stops syncing until it joins again', expect.anything()));
    expect(host.calls.filter((c) => c.cmd === 'retire_terminal_credential').map((c) => c.args.terminalId)).toEqual(['T2']);
    await screen.findByText(`Retired ${formatDateTime(new Date(2027, 0, 1, 9, 30))}`);
    expect(screen.queryByRole('button', { name: 'Retire T2' })).toBeNull();
  });

  it('shows a refusal from the back end as a toast with its text', async () => {
    showDialog('primary', OWNER, joined(), new Error('This command runs on the primary terminal only'));
    fireEvent.click(await screen.findByRole('button', { name: 'Retire T2' }));
    fireEvent.click(within(await screen.findByRole('dialog', { name: 'Retire T2?' })).getByRole('button', { name: 'Retire' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('This command runs on the primary terminal only', expect.anything()));
    expect(toast.success).not.toHaveBeenCalled();
  });

  it('lists the terminals that still sync with the shared token, and retires it for them after a confirmation', async () => {
    const host = showDialog('primary', OWNER, joined(), undefined, ['T4', 'T10']);
    const list = await screen.findByRole('list', { name: 'Joined terminals' });
    await waitFor(() => expect(within(list).getAllByRole('listitem')).toHaveLength(4));
    const items = within(list).getAllByRole('listitem');
    expect(items.map((i) => i.querySelector('.font-mono')?.textContent)).toEqual(['T2', 'T3', 'T4', 'T10']);
    expect(items[2].textContent).toContain('Syncs with the shared sync token');
    expect(within(items[2]).queryByRole('button')).toBeNull();
    const notice = screen.getByRole('status', { name: 'Shared sync token' });
    expect(notice.textContent).toContain('still lets T4 and T10 sync, pull this primary');
    expect(notice.textContent).toContain('It closes by itself once each joins again with the manager PIN.');

    fireEvent.click(within(notice).getByRole('button', { name: 'Retire Shared Token' }));
    const confirm = await screen.findByRole('dialog', { name: 'Retire the shared sync token?' });
    expect(confirm.textContent).toContain('T4 and T10 stop syncing at once, until each joins again with the manager PIN.');
    expect(host.calls.some((c) => c.cmd === 'retire_shared_sync_token')).toBe(false);
    fireEvent.click(within(confirm).getByRole('button', { name: 'Retire' }));
    await waitFor(() =>
      expect(toast.success).toHaveBeenCalledWith('The shared sync token is retired: T4 and T10 must join again', expect.anything()),
    );
    await waitFor(() =>
      expect(screen.getByRole('status', { name: 'Shared sync token' }).textContent).toBe(
        'The shared sync token opens nothing here: every terminal syncs with a credential of its own.',
      ),
    );
    const t4 = within(screen.getByRole('list', { name: 'Joined terminals' }))
      .getAllByRole('listitem')
      .find((i) => i.textContent?.startsWith('T4'));
    expect(t4?.textContent).toContain('Joined before credentials');
    expect(t4?.textContent).toContain(`Retired ${formatDateTime(new Date(2027, 0, 1, 9, 30))}`);
  });

  it.each([
    [[], ''],
    [['T4'], 'T4'],
    [['T4', 'T5', 'T6'], 'T4, T5 and T6'],
  ])('names %j as one reads them', (ids, named) => {
    expect(terminalNames(ids)).toBe(named);
  });

  it.each([
    ['a client', 'client' as const, OWNER],
    ['a user without the right', 'primary' as const, ['screen:settings']],
  ])('is not offered to %s', async (_who, role, permissions) => {
    const host = showDialog(role, permissions, joined());
    await screen.findByRole('heading', { name: role === 'primary' ? 'Joining Terminals' : 'Join the Primary Again' });
    expect(screen.queryByText('Joined terminals')).toBeNull();
    expect(host.calls.some((c) => c.cmd === 'get_terminal_credentials')).toBe(false);
  });

  it.each([
    ['2026-12-31 18:05:00', formatDateTime(new Date(2026, 11, 31, 18, 5))],
    ['not a time', 'not a time'],
  ])('reads the stored time %s as %s', (stored, shown) => {
    expect(credentialMoment(stored)).toBe(shown);
  });
});
