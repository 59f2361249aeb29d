import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from '@/app/app';
import { fallbackRoute } from '@/app/fallback-routes';
import { useLockStore } from '@/features/auth/stores/lock-store';
import { useAuthStore, type Session } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const later = () => new Date(Date.now() + 3_600_000).toISOString();
const session = (role: string, permissions: string[]): Session => ({
  user: { id: 'u1', username: 'sam', displayName: 'Sam', role, hasPin: true },
  token: 't'.repeat(64),
  expiresAt: later(),
  permissions,
});

interface World {
  setupCompleted?: boolean | 'fails';
  stored?: Session;
  /** The session stands at the check, then every read is refused for it (its user switched off meanwhile). */
  endedAfterCheck?: boolean;
  /** Every read is refused as for a session that ended, while the session itself still stands. */
  readsRefused?: boolean;
}

function start(path: string, world: World) {
  let checked = false;
  const host = installFakeBridge((cmd, args) => {
    if (world.endedAfterCheck && checked && args.token) return Promise.reject('Invalid or expired session');
    if (world.readsRefused && cmd !== 'validate_session' && args.token) return Promise.reject('Invalid or expired session');
    if (cmd === 'check_setup_status') {
      if (world.setupCompleted === 'fails') return Promise.reject('Database error');
      return { setupCompleted: world.setupCompleted ?? true };
    }
    if (cmd === 'validate_session') {
      checked = true;
      if (world.stored && args.token === world.stored.token) return world.stored;
      return Promise.reject('Invalid or expired session');
    }
    if (cmd === 'get_settings') return { restaurantName: 'Spice Garden', autoLockTimeoutMinutes: 0 };
    if (cmd === 'scan_for_primary') return Promise.reject('Command scan_for_primary is not available yet');
    return null;
  });
  if (world.stored) host.seedFile('.auth.dat', { auth: world.stored });
  window.history.pushState({}, '', path);
  render(<App />);
  return host;
}

beforeEach(() => {
  useAuthStore.setState({ user: null, token: null, permissions: [], expiresAt: null, isInitialized: false, signedOutBecause: null });
  useLockStore.setState({ isLocked: false, lockedAt: null });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('route guard', () => {
  it('shows the set-up wizard on every route before set-up, the kitchen display included', async () => {
    for (const path of ['/', '/kds/kitchen']) {
      start(path, { setupCompleted: false, stored: session('owner', ['screen:billing', 'screen:kds']) });
      expect(await screen.findByText('Welcome to Tavolyn')).toBeTruthy();
      cleanup();
      removeBridge();
    }
  });

  it('goes on to sign-in when the set-up status cannot be read, and when no session is stored', async () => {
    start('/', { setupCompleted: 'fails' });
    expect(await screen.findByTestId('login-screen')).toBeTruthy();
  });

  it('sends a user without the screen to the first permitted route with "Access Denied"', async () => {
    start('/', { stored: session('cashier', ['screen:dashboard', 'screen:customers']) });
    expect(await screen.findByText('Access Denied')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(window.location.pathname).toBe('/dashboard');
  });

  it('sends a kitchen user without billing to the kitchen station', async () => {
    start('/', { stored: session('kitchen', ['screen:kds', 'screen:dashboard']) });
    expect(await screen.findByRole('heading', { name: 'KDS' })).toBeTruthy();
    expect(window.location.pathname).toBe('/kds/kitchen');
  });

  it('keeps a user without any fallback screen on "Redirecting..." with "No Access"', async () => {
    start('/', { stored: session('cashier', ['order:create']) });
    expect(await screen.findByText('No Access')).toBeTruthy();
    expect(screen.getByText('Redirecting...')).toBeTruthy();
    expect(window.location.pathname).toBe('/');
  });

  it('shows the screen to a user who holds its permission', async () => {
    start('/', { stored: session('kitchen', ['screen:billing']) });
    expect(await screen.findByTestId('signed-in-home')).toBeTruthy();
  });

  it('signs a page out whose session the back end no longer takes, and says so at sign-in', async () => {
    start('/', { stored: session('owner', ['screen:billing']), endedAfterCheck: true });
    expect(await screen.findByTestId('login-screen')).toBeTruthy();
    expect((await screen.findByTestId('signed-out-notice')).textContent).toBe(
      'You were signed out: the till no longer accepts your session (it ended, or your account was switched off). Sign in again, or ask a manager.',
    );
    expect(useAuthStore.getState().token).toBeNull();
  });

  it('keeps a page signed in whose session still stands, whatever a read was refused for', async () => {
    const host = start('/', { stored: session('owner', ['screen:billing']), readsRefused: true });
    await screen.findByTestId('signed-in-home');
    await waitFor(() => expect(host.commandCalls().filter((c) => c.cmd === 'validate_session').length).toBeGreaterThan(1));
    expect(screen.queryByTestId('login-screen')).toBeNull();
    expect(useAuthStore.getState().token).toBe('t'.repeat(64));
  });
});

describe('the restaurant on the sign-in screen', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => localStorage.clear());

  it('is named on a fresh page from what an earlier page saw, before any session reads the settings', async () => {
    localStorage.setItem('pos-restaurant', JSON.stringify({ state: { restaurantName: 'Spice Garden' }, version: 0 }));
    const host = start('/', {});
    expect(await screen.findByRole('heading', { name: 'Spice Garden' })).toBeTruthy();
    expect(host.commandCalls().some((c) => c.cmd === 'get_settings')).toBe(false);
  });

  it('falls back to "Restaurant POS" when nothing was seen, or the record does not read', async () => {
    start('/', {});
    expect(await screen.findByRole('heading', { name: 'Restaurant POS' })).toBeTruthy();
    cleanup();
    removeBridge();
    localStorage.setItem('pos-restaurant', '{not json');
    start('/', {});
    expect(await screen.findByRole('heading', { name: 'Restaurant POS' })).toBeTruthy();
  });

  it('is remembered once a signed-in page has read the settings', async () => {
    start('/', { stored: session('owner', ['screen:billing']) });
    await screen.findByTestId('signed-in-home');
    await waitFor(() => expect(JSON.parse(localStorage.getItem('pos-restaurant')!)).toEqual({ state: { restaurantName: 'Spice Garden' }, version: 0 }));
  });
});

describe('fallback routes', () => {
  it.each([
    ['cashier', ['screen:customers', 'screen:kds'], '/kds'],
    ['manager', ['screen:billing', 'screen:dashboard'], '/'],
    ['kitchen', [], '/kds/kitchen'],
    ['waiter', ['screen:billing '], null],
    ['waiter', ['screen:*'], null],
  ])('%s with %j goes to %s', (role, permissions, path) => {
    expect(fallbackRoute(role, permissions)).toBe(path);
  });
});
