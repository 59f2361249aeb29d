import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

import { SetupWizard } from '@/features/setup/components/setup-wizard';
import { UsersTab } from '@/features/users/components/users-tab';
import { useAuthStore } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const RULES_HINT = 'At least 8 characters, with an uppercase letter, a lowercase letter and a number';

function withClient(ui: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>);
}

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const typeInto = (id: string, text: string) => fireEvent.change(field(id), { target: { value: text } });
const type = (label: string, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

beforeEach(() => Object.values(toast).forEach((f) => f.mockReset()));
afterEach(() => {
  cleanup();
  removeBridge();
  useAuthStore.setState({ user: null, token: null, permissions: [], expiresAt: null });
});

describe('the set-up wizard account step', () => {
  async function openAccountStep() {
    const host = installFakeBridge((cmd) => (cmd === 'scan_for_primary' ? [] : null));
    withClient(<SetupWizard />);
    fireEvent.click(await screen.findByRole('button', { name: 'Get Started' }));
    press('Next');
    typeInto('restaurant-name', 'Spice Garden');
    press('Next');
    await screen.findByText('Owner Account');
    typeInto('display-name', 'Asha');
    typeInto('username', 'asha_1');
    typeInto('pin', '2468');
    typeInto('manager-pin', '9753');
    return host;
  }

  it('names the password rules and refuses a password that breaks them under the field, before "Next"', async () => {
    const host = await openAccountStep();
    expect(screen.getByText(`Password: ${RULES_HINT.charAt(0).toLowerCase()}${RULES_HINT.slice(1)}.`)).toBeTruthy();
    for (const [password, refusal] of [
      ['simple1', 'Password must be at least 8 characters'],
      ['simple12', 'Password must contain at least one uppercase letter'],
      ['SIMPLE12', 'Password must contain at least one lowercase letter'],
      ['Simplest', 'Password must contain at least one number'],
    ]) {
      typeInto('password', password);
      typeInto('confirm-password', password);
      press('Next');
      expect(screen.getByRole('alert').textContent).toBe(refusal);
      expect(field('password').getAttribute('aria-invalid')).toBe('true');
      expect(screen.getByText('Owner Account')).toBeTruthy();
    }
    expect(toast.error).not.toHaveBeenCalled();

    // Once shown, the refusal follows what is typed, on to the next failing check.
    typeInto('password', 'Simple12');
    expect(screen.getByRole('alert').textContent).toBe('Passwords do not match');
    typeInto('confirm-password', 'Simple12');
    expect(screen.queryByRole('alert')).toBeNull();
    press('Next');
    expect(await screen.findByText('Sample Data')).toBeTruthy();
    expect(host.commandCalls().map((c) => c.cmd)).toEqual(['scan_for_primary']);
  });
});

describe('the Create User dialog', () => {
  function openDialog() {
    const host = installFakeBridge((cmd) => (cmd === 'get_users' ? [] : cmd === 'create_user' ? { id: 'u9' } : null));
    useAuthStore.setState({
      user: { id: 'u1', username: 'owner', displayName: 'Owner', role: 'owner', hasPin: true },
      token: 't'.repeat(64),
      permissions: ['screen:users', 'user:create', 'user:edit', 'user:delete'],
      expiresAt: new Date(Date.now() + 3_600_000).toISOString(),
      isInitialized: true,
    });
    withClient(<UsersTab />);
    return host;
  }

  it('names the rules, and tells a broken one under the password instead of sending it', async () => {
    const host = openDialog();
    fireEvent.click(await screen.findByRole('button', { name: 'Add User' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain(RULES_HINT);
    type('Username', 'cook');
    type('Display Name', 'Cook');
    type('Password', 'cooking1');
    type('Confirm Password', 'cooking1');
    press('Create User');
    expect(screen.getByRole('alert').textContent).toBe('Password must contain at least one uppercase letter');
    expect(dialog.textContent).not.toContain(RULES_HINT);
    expect(host.commandCalls().some((c) => c.cmd === 'create_user')).toBe(false);

    type('Password', 'Cooking1');
    expect(screen.queryByRole('alert')).toBeNull();
    type('Confirm Password', 'Cooking1');
    press('Create User');
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('User "Cook" created'));
    expect(host.commandCalls().find((c) => c.cmd === 'create_user')?.args).toMatchObject({
      input: { username: 'cook', displayName: 'Cook', password: 'Cooking1', role: 'cashier' },
      createdBy: 'u1',
    });
  });

  it('tells a broken rule once the password field is left, not while it is first typed', async () => {
    openDialog();
    fireEvent.click(await screen.findByRole('button', { name: 'Add User' }));
    await screen.findByRole('dialog');
    type('Password', 'short');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(screen.getByLabelText('Password'));
    expect(screen.getByRole('alert').textContent).toBe('Password must be at least 8 characters');
  });
});
