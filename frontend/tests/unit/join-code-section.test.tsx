import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { TerminalConfig } from '@/lib/bindings';
import { removeBridge } from './fake-bridge';
import { showTerminalConfigDialog } from './terminal-config-fixture';

/** The dialog over a host of `role` whose join codes answer `codes` in turn. */
function showDialog(role: TerminalConfig['role'], codes: (string | Error)[] = []) {
  return showTerminalConfigDialog(role, async (cmd) => {
    if (cmd === 'issue_join_code') {
      const next = codes.shift();
      if (next instanceof Error) throw next;
      return { code: next, expiresAt: '2026-03-20T12:10:00+05:30' };
    }
    return null;
  });
}

beforeEach(() => {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('join codes in the terminal configuration', () => {
  it('issues a code on the primary, shows it, and a new one replaces it', async () => {
    const host = showDialog('primary', ['ABCD-EFGH-JKMN', 'PQRS-TVWX-YZ23']);
    fireEvent.click(await screen.findByRole('button', { name: 'Issue Join Code' }));
    expect(await screen.findByText('ABCD-EFGH-JKMN')).toBeTruthy();
    expect(screen.getByText(/Lets one terminal join, until/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Issue New Join Code' }));
    expect(await screen.findByText('PQRS-TVWX-YZ23')).toBeTruthy();
    expect(screen.queryByText('ABCD-EFGH-JKMN')).toBeNull();
    expect(host.calls.filter((c) => c.cmd === 'issue_join_code')).toHaveLength(2);
  });

  it('tells a refusal', async () => {
    showDialog('primary', [new Error('Permission denied: settings:edit_security permission required')]);
    fireEvent.click(await screen.findByRole('button', { name: 'Issue Join Code' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Permission denied: settings:edit_security permission required');
  });

  it('offers no code on a client', async () => {
    showDialog('client');
    await screen.findByLabelText('Primary Server IP');
    expect(screen.queryByRole('button', { name: 'Issue Join Code' })).toBeNull();
  });
});
