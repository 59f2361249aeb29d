import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useLockStore } from '@/features/auth/stores/lock-store';
import { describeSyncBadge, REFUSED_ADVICE, syncTrouble, type SyncBadgeView } from '@/features/terminal-sync/components/sync-status-badge';
import { nextSyncState, syncView, tableLockStatus } from '@/features/terminal-sync/hooks/use-terminal-sync';
import { useThemeStore } from '@/features/theme/stores/theme-store';
import { hasExpired, useAuthStore, type Session } from '@/lib/auth/auth-store';
import { assignableRoles, derivePermissionFlags, mayRun } from '@/lib/auth/permissions';
import { COMMAND_PERMISSIONS, type CommandName } from '@/lib/bindings';
import { QueryClient } from '@tanstack/react-query';
import { checkSession, endSession } from '@/lib/auth/session';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { installFakeBridge, removeBridge } from './fake-bridge';

const later = () => new Date(Date.now() + 3_600_000).toISOString();
const session = (over: Partial<Session> = {}): Session => ({
  user: { id: 'u1', username: 'owner', displayName: 'Owner', role: 'owner', hasPin: true },
  token: 't'.repeat(64),
  expiresAt: later(),
  permissions: ['screen:billing', 'order:void'],
  ...over,
});
const flush = () => new Promise((r) => setTimeout(r, 0));

let host: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  host = installFakeBridge();
  localStorage.clear();
  useAuthStore.setState({ user: null, token: null, permissions: [], expiresAt: null, isInitialized: false });
});
afterEach(() => removeBridge());

describe('session store and the session file', () => {
  it('writes exactly the four session members to ".auth.dat" under "auth", and nothing to local storage', async () => {
    useAuthStore.getState().setAuth({ ...session(), extra: 'not stored' } as Session);
    await flush();
    const file = host.saved.get('.auth.dat')!;
    expect(Object.keys(file)).toEqual(['auth']);
    expect(Object.keys(file.auth as object).sort()).toEqual(['expiresAt', 'permissions', 'token', 'user']);
    expect(localStorage.length).toBe(0);
    expect(useAuthStore.getState().isInitialized).toBe(false);
  });

  it('restores a live stored session', async () => {
    host.seedFile('.auth.dat', { auth: session() });
    await useAuthStore.getState().initializeFromSecureStorage();
    const s = useAuthStore.getState();
    expect(s.isInitialized).toBe(true);
    expect(s.token).toBe('t'.repeat(64));
    expect(s.isAuthenticated()).toBe(true);
  });

  it.each([
    ['expired', new Date(Date.now() - 1000).toISOString()],
    ['unparseable', 'not a date'],
  ])('deletes an %s stored session and stays signed out', async (_name, expiresAt) => {
    host.seedFile('.auth.dat', { auth: session({ expiresAt }) });
    await useAuthStore.getState().initializeFromSecureStorage();
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ isInitialized: true, token: null, user: null });
    expect(host.saved.get('.auth.dat')).toEqual({});
  });

  it('ends initialised and signed out when the file cannot be read', async () => {
    removeBridge();
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await useAuthStore.getState().initializeFromSecureStorage();
    expect(useAuthStore.getState()).toMatchObject({ isInitialized: true, token: null });
    expect(log.mock.calls[0][0]).toBe('Failed to initialize auth from secure storage:');
    log.mockRestore();
  });

  it('clearAuth signs out, marks initialised and deletes the key from the file', async () => {
    useAuthStore.getState().setAuth(session());
    await flush();
    useAuthStore.getState().clearAuth();
    await flush();
    expect(useAuthStore.getState()).toMatchObject({ user: null, token: null, permissions: [], expiresAt: null, isInitialized: true });
    expect(host.saved.get('.auth.dat')).toEqual({});
  });

  it('counts a session whose expiry equals now as expired', () => {
    const now = Date.parse('2026-05-01T10:00:00Z');
    expect(hasExpired('2026-05-01T10:00:00Z', now)).toBe(true);
    expect(hasExpired('2026-05-01T10:00:01Z', now)).toBe(false);
    expect(hasExpired(null, now)).toBe(true);
  });

  it('matches permission codes exactly', () => {
    useAuthStore.getState().setAuth(session({ permissions: ['screen:billing ', 'screen:*'] }));
    const s = useAuthStore.getState();
    expect(s.hasPermission('screen:billing')).toBe(false);
    expect(s.hasAnyPermission(['screen:billing', 'screen:*'])).toBe(true);
    expect(s.hasAllPermissions(['screen:billing', 'screen:*'])).toBe(false);
  });

  it('the session check replaces the session with the back end\'s answer, or signs out when refused', async () => {
    removeBridge();
    let refuse = false;
    host = installFakeBridge((cmd) => {
      if (cmd !== 'validate_session') return null;
      if (refuse) throw 'Session expired';
      return session({ permissions: ['screen:kds'] });
    });
    useAuthStore.getState().setAuth(session());
    expect((await checkSession())?.permissions).toEqual(['screen:kds']);
    expect(useAuthStore.getState().permissions).toEqual(['screen:kds']);
    refuse = true;
    expect(await checkSession()).toBeNull();
    expect(useAuthStore.getState().token).toBeNull();
  });
});

describe('signing out', () => {
  it('leaves the screens at once and ends the session only after the calls already sent with it answered', async () => {
    removeBridge();
    let answerPoll: (v: unknown) => void = () => undefined;
    host = installFakeBridge((cmd) => (cmd === 'get_sync_state' ? new Promise((r) => (answerPoll = r)) : null));
    useAuthStore.getState().setAuth(session());
    const client = new QueryClient();
    const poll = client.fetchQuery({ queryKey: ['sync', 'state'], queryFn: () => window.__TAVOLYN_BRIDGE__!.invoke('get_sync_state', {}) });
    await flush();
    const ended = endSession(client);
    expect(useAuthStore.getState().token).toBeNull();
    await flush();
    expect(host.commandCalls().map((c) => c.cmd)).toEqual(['get_sync_state']);
    answerPoll({});
    await poll;
    await ended;
    expect(host.commandCalls()).toEqual([
      { cmd: 'get_sync_state', args: {} },
      { cmd: 'logout', args: { token: 't'.repeat(64) } },
    ]);
  });

  it('passes on a refusal of the back end after the local sign-out', async () => {
    removeBridge();
    host = installFakeBridge((cmd) => {
      if (cmd === 'logout') throw 'Database is locked';
      return null;
    });
    useAuthStore.getState().setAuth(session());
    await expect(endSession(new QueryClient())).rejects.toBe('Database is locked');
    expect(useAuthStore.getState().token).toBeNull();
  });
});

describe('permission flags and roles', () => {
  it('derives flags from exact codes, and recording wastage needs the stock-adjust code', () => {
    const f = derivePermissionFlags(['screen:billing', 'table:manage', 'inventory:adjust', 'payment:process_upi'], 'cashier');
    expect(f).toMatchObject({
      canAccessBilling: true,
      canAccessKds: false,
      canManageTable: true,
      canManageTables: true,
      canRecordWastage: true,
      canApproveWastage: false,
      canManageInventory: true,
      canProcessAnyPayment: true,
      canProcessPayment: false,
      isCashier: true,
      isOwnerOrManager: false,
    });
  });

  // A screen's flag asks for the code that the command behind it checks.
  it.each<[keyof ReturnType<typeof derivePermissionFlags>, CommandName]>([
    ['canProcessRefund', 'cancel_payment'],
    ['canManagePrinters', 'save_printer_config'],
    ['canEditBillingSettings', 'update_loyalty_settings'],
    ['canCreateMenuItem', 'create_menu_item'],
    ['canViewAuditLogs', 'get_audit_logs'],
    ['canManageKitchenStations', 'update_kds_settings'],
  ])('%s holds exactly when %s may run', (flag, command) => {
    const code = COMMAND_PERMISSIONS[command].code;
    expect(code).not.toBeNull();
    const held = [code as string];
    expect(derivePermissionFlags(held, 'cashier')[flag]).toBe(true);
    expect(mayRun(held, command)).toBe(true);
    expect(derivePermissionFlags(['screen:billing'], 'cashier')[flag]).toBe(false);
    expect(mayRun(['screen:billing'], command)).toBe(false);
  });

  it('a command whose row names no code may run with any session; a body-chosen code is not asked for up front', () => {
    expect(mayRun([], 'get_board_kots')).toBe(true);
    expect(mayRun([], 'update_settings')).toBe(true);
    expect(COMMAND_PERMISSIONS.create_payment).toEqual({ code: 'payment:process', inBody: ['payment:process_credit'] });
    expect(mayRun(['payment:process_credit'], 'create_payment')).toBe(false);
  });

  it.each([
    ['owner', ['owner', 'manager', 'cashier', 'waiter', 'kitchen', 'bar']],
    ['manager', ['cashier', 'waiter', 'kitchen', 'bar']],
    ['cashier', []],
    [undefined, []],
  ])('a %s may assign %j', (role, roles) => {
    expect(assignableRoles(role)).toEqual(roles);
  });
});

describe('persisted local-storage records', () => {
  it('keeps only the chosen theme under "pos-theme" as {state, version: 0} and applies the dark class', () => {
    useThemeStore.getState().setTheme('dark');
    expect(JSON.parse(localStorage.getItem('pos-theme')!)).toEqual({ state: { theme: 'dark' }, version: 0 });
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    useThemeStore.getState().setTheme('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(localStorage.length).toBe(1);
  });

  it('announces a theme change to the other windows as "theme:changed"', async () => {
    useThemeStore.getState().setTheme('dark');
    await flush();
    expect(host.calls.find((c) => c.cmd === 'plugin:event|emit')?.args).toEqual({ event: 'theme:changed', payload: { theme: 'dark' } });
  });

  it('keeps the lock out of local storage but where a reload finds it', () => {
    useLockStore.getState().lock();
    expect(localStorage.getItem('pos-lock')).toBeNull();
    expect(JSON.parse(sessionStorage.getItem('pos-lock')!).state.isLocked).toBe(true);
    useLockStore.getState().unlock();
    expect(useLockStore.getState()).toMatchObject({ isLocked: false, lockedAt: null });
  });
});

describe('terminal sync', () => {
  it('keeps a sync-state answer, and the last sync time when the answer has none', () => {
    const first = nextSyncState(undefined, { status: 'connected', connectedClients: 2, queuedMessages: 0, changesBehind: 0, refusedChanges: [], olderReleases: [], error: null, lastSyncAt: 'a', config: { terminalId: 'T2', terminalName: 'Bar', role: 'client', primaryAddress: '10.0.0.2', websocketPort: 8765, restPort: 8766 } });
    const second = nextSyncState(first, { status: 'disconnected', connectedClients: 0, queuedMessages: 4, changesBehind: 0, refusedChanges: [], olderReleases: [], error: 'down', lastSyncAt: null, config: { terminalId: 'T2', terminalName: 'Bar', role: 'client', websocketPort: 8765, restPort: 8766 } });
    expect(syncView(second)).toMatchObject({ status: 'disconnected', queuedMessages: 4, error: 'down', lastSyncAt: 'a', terminalId: 'T2', role: 'client', primaryAddress: undefined });
  });

  it('shows the defaults until the first answer', () => {
    expect(syncView(undefined)).toMatchObject({ status: 'disconnected', terminalId: 'T1', terminalName: 'Terminal 1', role: 'primary', connectedClients: 0, queuedMessages: 0 });
  });

  it('reports table locks held by this terminal and by others, another terminal\'s only until it expires', () => {
    const now = Date.parse('2025-03-01T12:00:00Z');
    const locks = {
      t1: { tableId: 't1', terminalId: 'T1', expiresAt: '2025-03-01T11:00:00Z' },
      t2: { tableId: 't2', terminalId: 'T9', expiresAt: '2025-03-01T12:00:00.001Z' },
      t4: { tableId: 't4', terminalId: 'T9', expiresAt: '2025-03-01T12:00:00Z' },
      t5: { tableId: 't5', terminalId: 'T2', expiresAt: '2025-03-01T13:00:00Z', holderName: 'Bar Counter' },
    };
    const free = { isLocked: false, isLockedByMe: false, isLockedByOther: false, lockHolder: undefined, onHandheld: false };
    expect(tableLockStatus(locks, 't1', 'T1', now)).toEqual({ isLocked: true, isLockedByMe: true, isLockedByOther: false, lockHolder: 'T1', onHandheld: false });
    expect(tableLockStatus(locks, 't2', 'T1', now)).toMatchObject({ isLockedByMe: false, isLockedByOther: true, lockHolder: 'T9' });
    expect(tableLockStatus(locks, 't3', 'T1', now)).toEqual(free);
    expect(tableLockStatus(locks, 't4', 'T1', now)).toEqual(free);
    // Named as the refusals name the till: by its terminal's name.
    expect(tableLockStatus(locks, 't5', 'T1', now)).toMatchObject({ isLockedByOther: true, lockHolder: 'Bar Counter', onHandheld: false });
  });

  // A waiter's handheld is served by this terminal, so its lock carries this terminal's id:
  // the table is still the waiter's, never the till's own.
  it("counts a waiter's lock on this terminal as another's, named by the waiter", () => {
    const now = Date.parse('2025-03-01T12:00:00Z');
    const later = '2025-03-01T12:01:00Z';
    const locks = {
      T1: { tableId: 'T1', terminalId: 'T1', expiresAt: later, captainUserId: 'user-waiter-1', captainName: 'Waiter 1' },
      T2: { tableId: 'T2', terminalId: 'T1', expiresAt: later, captainUserId: 'user-gone' },
      T3: { tableId: 'T3', terminalId: 'T1', expiresAt: '2025-03-01T11:59:00Z', captainUserId: 'user-waiter-1', captainName: 'Waiter 1' },
    };
    expect(tableLockStatus(locks, 'T1', 'T1', now)).toEqual({ isLocked: true, isLockedByMe: false, isLockedByOther: true, lockHolder: 'Waiter 1', onHandheld: true });
    expect(tableLockStatus(locks, 'T2', 'T1', now)).toMatchObject({ isLockedByOther: true, lockHolder: undefined, onHandheld: true });
    // A lapsed lease holds no more.
    expect(tableLockStatus(locks, 'T3', 'T1', now)).toMatchObject({ isLocked: false });
  });

  it.each([
    [{ status: 'disconnected', role: 'client', connectedClients: 0, queuedMessages: 3 }, 3, ['T1 (Client)', 'Status: Offline', '3 messages queued']],
    [{ status: 'connected', role: 'client', connectedClients: 0, queuedMessages: 3 }, 0, ['T1 (Client)', 'Status: Connected']],
    [{ status: 'connected', role: 'primary', connectedClients: 1, queuedMessages: 0 }, 0, ['T1 (Primary)', 'Status: Connected', '1 client connected']],
    [{ status: 'disconnected', role: 'backup', connectedClients: 0, queuedMessages: 1, error: 'refused' }, 1, ['T1 (Backup)', 'Status: Offline', '1 message queued', 'Error: refused']],
    [{ status: 'reconnecting', role: 'client', connectedClients: 0, queuedMessages: 2 }, 0, ['T1 (Client)', 'Status: reconnecting']],
    [{ status: 'syncing', role: 'server', connectedClients: 0, queuedMessages: 0 }, 0, ['T1 (server)', 'Status: syncing']],
    [
      { status: 'refused', role: 'client', connectedClients: 0, queuedMessages: 2, error: 'Invalid auth token' },
      0,
      ['T1 (Client)', 'Status: Not accepted', REFUSED_ADVICE, "Primary's answer: Invalid auth token"],
    ],
    [
      {
        status: 'connected',
        role: 'client',
        connectedClients: 0,
        queuedMessages: 0,
        changesBehind: 3,
        refusedChanges: [
          { origin: 'T3', seq: 41, orderId: 'o-7', orderNumber: 'T3-007', reason: 'Failed to read the rows: x', refusedAt: 'a' },
          // One of this terminal's own, refused by the primary.
          { origin: 'T1', seq: 9, orderId: null, orderNumber: null, reason: 'no', refusedAt: 'b' },
        ],
      },
      0,
      [
        'T1 (Client)',
        'Status: Connected',
        'Behind by 3 changes, applying them',
        'Refused from T3, order T3-007: Failed to read the rows: x',
        "Refused by the primary, this terminal's change 9: no",
      ],
    ],
    [
      { status: 'connected', role: 'primary', connectedClients: 2, queuedMessages: 0, olderReleases: ['T2', 'T3'] },
      0,
      ['T1 (Primary)', 'Status: Connected', '2 clients connected', 'T2 runs an older release: update it', 'T3 runs an older release: update it'],
    ],
  ] satisfies [Omit<SyncBadgeView, 'terminalId'>, number, string[]][])('badge for %j', (state, queued, lines) => {
    const view = describeSyncBadge({ terminalId: 'T1', ...state });
    expect(view.queued).toBe(queued);
    expect(view.lines).toEqual(lines);
  });

  const refusal = (origin: string, seq: number) => ({ origin, seq, orderId: null, orderNumber: null, reason: 'no', refusedAt: 'a' });
  it.each([
    ['nothing wrong, however far behind', { status: 'connected', changesBehind: 40, queuedMessages: 0 }, null],
    ['nothing wrong while offline with messages queued', { status: 'disconnected', queuedMessages: 7 }, null],
    [
      'the primary refusing this terminal',
      { status: 'refused', error: 'Invalid auth token' },
      { label: 'Not accepted', title: 'The primary does not accept this terminal', notAccepted: true, lines: ["Primary's answer: Invalid auth token"] },
    ],
    [
      'one change refused',
      { status: 'connected', refusedChanges: [refusal('T3', 4)] },
      { label: '1 refused', title: '1 synced change refused', notAccepted: false, lines: ['Refused from T3, change 4: no'] },
    ],
    [
      'changes refused and older releases, the first on the face',
      { status: 'connected', role: 'primary', connectedClients: 2, refusedChanges: [refusal('T3', 4), refusal('T1', 9)], olderReleases: ['T2'] },
      {
        label: '2 refused',
        title: '2 synced changes refused; T2 runs an older release: update it',
        notAccepted: false,
        lines: ['2 clients connected', 'Refused from T3, change 4: no', "Refused by the primary, this terminal's change 9: no", 'T2 runs an older release: update it'],
      },
    ],
  ] satisfies [string, Partial<SyncBadgeView>, ReturnType<typeof syncTrouble>][])('sync notice with %s', (_case, state, trouble) => {
    expect(syncTrouble({ terminalId: 'T1', role: 'client', connectedClients: 0, queuedMessages: 0, ...state } as SyncBadgeView)).toEqual(trouble);
  });
});

describe('useDebouncedValue', () => {
  it('gives the value once it has stayed the same for the delay; each change restarts the wait', () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ v }) => useDebouncedValue(v), { initialProps: { v: 'a' } });
    rerender({ v: 'ab' });
    act(() => vi.advanceTimersByTime(200));
    rerender({ v: 'abc' });
    act(() => vi.advanceTimersByTime(299));
    expect(result.current).toBe('a');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe('abc');
    vi.useRealTimers();
  });
});
