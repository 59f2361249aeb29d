import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

import { LockScreen } from '@/features/auth/components/lock-screen';
import { LoginScreen } from '@/features/auth/components/login-screen';
import { SessionControls } from '@/app/session-controls';
import { useLockStore } from '@/features/auth/stores/lock-store';
import { authKeys } from '@/lib/auth/api';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { User } from '@/lib/bindings';
import { AccountTab } from '@/features/users/components/account-tab';
import { signOutSoon } from '@/features/users/hooks/use-users';
import { formatTime } from '@/lib/format';
import { installFakeBridge, removeBridge } from './fake-bridge';

const TOKEN = 't'.repeat(64);

function signIn(changes: Partial<User> = {}) {
  useAuthStore.setState({
    user: { id: 'u1', username: 'sam', displayName: 'Sam', role: 'owner', hasPin: true, ...changes },
    token: TOKEN,
    permissions: ['screen:billing'],
    expiresAt: new Date(Date.now() + 3_600_000).toISOString(),
    isInitialized: true,
  });
}

function withClient(ui: ReactNode, client = new QueryClient({ defaultOptions: { queries: { retry: false } } })) {
  return render(<QueryClientProvider client={client}>{ui}</QueryClientProvider>);
}

/** A promise with its settling handles, for answers that arrive when a test says so. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  Object.values(toast).forEach((f) => f.mockReset());
  useAuthStore.setState({ user: null, token: null, permissions: [], expiresAt: null, isInitialized: false });
  useLockStore.setState({ isLocked: false, lockedAt: null });
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.useRealTimers();
});

describe('keyboard lock and switch', () => {
  const press = (init: KeyboardEventInit) => fireEvent.keyDown(window, init);

  it.each([
    ['Ctrl+L locks', { key: 'l', ctrlKey: true }, {}, false, true, false],
    ['Ctrl+Shift+L is another key', { key: 'L', ctrlKey: true, shiftKey: true }, {}, false, false, false],
    ['Ctrl+L on the forced password change does nothing', { key: 'l', ctrlKey: true }, { mustChangePassword: true }, false, false, false],
    ['Ctrl+U on the forced password change does nothing', { key: 'u', ctrlKey: true }, { mustChangePassword: true }, false, false, false],
    ['Ctrl+U opens the switch', { key: 'u', ctrlKey: true }, {}, false, false, true],
    ['Ctrl+U under another open dialog does nothing', { key: 'u', ctrlKey: true }, {}, true, false, false],
    ['Ctrl+L under another open dialog still locks', { key: 'l', ctrlKey: true }, {}, true, true, false],
  ])('%s', async (_name, key, user, dialogOpen, locks, switches) => {
    installFakeBridge(() => []);
    signIn(user);
    withClient(
      <SessionControls>
        {() => (dialogOpen ? <div role="dialog" aria-label="Edit User" /> : <p>home</p>)}
      </SessionControls>,
    );
    press(key);
    expect(useLockStore.getState().isLocked).toBe(locks);
    if (switches) await screen.findByText('Quick Switch User');
    else {
      await new Promise((r) => setTimeout(r, 0));
      expect(screen.queryByText('Quick Switch User')).toBeNull();
    }
  });
});

describe('sign-in screen', () => {
  it('keeps the mode the user chose when the default mode answers late', async () => {
    const mode = deferred<string>();
    installFakeBridge((cmd) => (cmd === 'get_default_login_mode' ? mode.promise : []));
    withClient(<LoginScreen />);
    fireEvent.click(screen.getByRole('button', { name: 'Password' }));
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'owner' } });
    await act(async () => mode.resolve('pin'));
    expect(screen.getByRole('button', { name: 'Password' }).getAttribute('aria-pressed')).toBe('true');
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('owner');
  });

  it('takes a default mode that answers before the user chooses', async () => {
    installFakeBridge((cmd) => (cmd === 'get_default_login_mode' ? 'password' : []));
    withClient(<LoginScreen />);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Password' }).getAttribute('aria-pressed')).toBe('true'));
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('');
  });

  it('resets the password by recovery key on the second submit and shows the notice and the new key', async () => {
    const host = installFakeBridge((cmd) => (cmd === 'recover_with_key' ? 'NEWKEY0123456789ABCDEFGH' : cmd === 'get_default_login_mode' ? 'password' : []));
    withClient(<LoginScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'Forgot Password?' }));
    fireEvent.change(screen.getByLabelText('Recovery Key'), { target: { value: 'abcd1234efgh5678ijkl9012' } });
    fireEvent.change(screen.getByLabelText('New Password'), { target: { value: 'Fresh2027x' } });
    fireEvent.change(screen.getByLabelText('Confirm Password'), { target: { value: 'Fresh2027x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reset Password' }));
    expect(host.commandCalls().some((c) => c.cmd === 'recover_with_key')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Confirm Reset Password' }));
    expect(await screen.findByText('NEWKEY0123456789ABCDEFGH')).toBeTruthy();
    expect(toast.success).toHaveBeenCalledWith('Password reset successfully.');
    expect(host.commandCalls().find((c) => c.cmd === 'recover_with_key')?.args).toEqual({ recoveryKey: 'ABCD1234EFGH5678IJKL9012', newPassword: 'Fresh2027x' });
  });
});

describe('my account', () => {
  it('keeps the profile save and the sound switch apart while either call runs', async () => {
    const sound = deferred<unknown>();
    installFakeBridge((cmd, args) => {
      const input = args.input as Record<string, unknown>;
      if (cmd === 'update_own_profile' && 'alertSoundEnabled' in input) return sound.promise;
      return null;
    });
    signIn({ alertSoundEnabled: true });
    withClient(<AccountTab />);
    fireEvent.change(screen.getByLabelText('Display Name'), { target: { value: 'Samuel' } });
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect((screen.getByRole('switch') as HTMLButtonElement).disabled).toBe(true));
    const save = screen.getByRole('button', { name: 'Save Changes' }) as HTMLButtonElement;
    expect(save.disabled).toBe(false);
    expect(screen.queryByText('Saving...')).toBeNull();
    await act(async () => sound.resolve({ alertSoundEnabled: false }));
    expect(useAuthStore.getState().user?.alertSoundEnabled).toBe(false);
    expect(toast.success).toHaveBeenCalledWith('Alert sounds muted');
  });
});

describe('sign-out after a credential change', () => {
  it('ends the session two seconds after the warning and marks the sign-in queries stale', async () => {
    vi.useFakeTimers();
    const host = installFakeBridge(() => null);
    signIn();
    const client = new QueryClient();
    client.setQueryData(authKeys.activeUsers, []);
    signOutSoon(client, 'Password changed. You will be logged out for security.');
    expect(toast.warning).toHaveBeenCalledWith('Password changed. You will be logged out for security.', { duration: 3000 });
    await vi.advanceTimersByTimeAsync(1999);
    expect(useAuthStore.getState().token).toBe(TOKEN);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.commandCalls()).toEqual([{ cmd: 'logout', args: { token: TOKEN } }]);
    expect(useAuthStore.getState().token).toBeNull();
    expect(client.getQueryState(authKeys.activeUsers)?.isInvalidated).toBe(true);
  });
});

describe('lock screen', () => {
  it('tells the locking time in the shell time format', () => {
    installFakeBridge(() => null);
    signIn();
    const at = '2026-03-05T14:07:00.000Z';
    useLockStore.setState({ isLocked: true, lockedAt: at });
    withClient(<LockScreen />);
    expect(screen.getByText(`Locked at ${formatTime(at)}`)).toBeTruthy();
  });
});
