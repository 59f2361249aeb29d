import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { creditApi } from '@/features/customers/api';
import { kotApi } from '@/features/kots/api';
import { orderApi } from '@/features/billing/api';
import { printerApi } from '@/lib/printer-api';
import { purchaseOrderApi } from '@/features/purchasing/api';
import { reportApi } from '@/lib/report-api';
import { settingsApi } from '@/lib/settings';
import { setupApi } from '@/features/setup/api';
import { reservationApi, tableApi } from '@/features/tables/api';
import { invokeWithToken, requireToken } from '@/lib/api-client';
import { authApi } from '@/lib/auth/api';
import { useAuthStore } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const api = { authApi, creditApi, kotApi, orderApi, printerApi, purchaseOrderApi, reportApi, reservationApi, settingsApi, setupApi, tableApi };

const SESSION_TOKEN = 'a'.repeat(64);

function signIn() {
  useAuthStore.setState({ token: SESSION_TOKEN, expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
}

let host: ReturnType<typeof installFakeBridge>;
beforeEach(() => {
  host = installFakeBridge();
  signIn();
});
afterEach(() => {
  removeBridge();
  useAuthStore.setState({ token: null, expiresAt: null });
});

const lastCall = () => host.commandCalls().at(-1)!;

describe('token rule', () => {
  it('throws "Authentication required" synchronously and sends nothing without a session', () => {
    for (const token of [null, '']) {
      useAuthStore.setState({ token });
      expect(() => requireToken()).toThrowError('Authentication required');
      expect(() => api.orderApi.getOrder('o1')).toThrowError('Authentication required');
    }
    expect(host.commandCalls()).toEqual([]);
  });

  it('still lets sign-in and set-up commands through while signed out', async () => {
    useAuthStore.setState({ token: null });
    await api.authApi.login({ username: 'owner', password: 'x' });
    await api.authApi.pinLogin({ username: 'owner', pin: '1234' });
    await api.setupApi.checkSetupStatus();
    // @ts-expect-error: a partial input, which the layer passes on as it is
    await api.setupApi.completeSetup({ restaurantName: 'R' });
    await api.kotApi.openExpoWindow();
    await api.printerApi.getPrintRelayStatus();
    expect(host.commandCalls()).toEqual([
      { cmd: 'login', args: { input: { username: 'owner', password: 'x' } } },
      { cmd: 'pin_login', args: { input: { username: 'owner', pin: '1234' } } },
      { cmd: 'check_setup_status', args: {} },
      { cmd: 'complete_setup_wizard', args: { input: { restaurantName: 'R' } } },
      { cmd: 'open_expo_window', args: {} },
      { cmd: 'get_print_relay_status', args: {} },
    ]);
  });

  it('reads the token afresh for every call', async () => {
    await api.orderApi.getOrder('o1');
    useAuthStore.setState({ token: 'b'.repeat(64) });
    await api.orderApi.getOrder('o1');
    expect(host.commandCalls().map((c) => c.args.token)).toEqual([SESSION_TOKEN, 'b'.repeat(64)]);
  });

  it('replaces a token key inside the caller object with the session token, last', async () => {
    // @ts-expect-error: no command of that name, and no caller may name a token
    await invokeWithToken('x', { token: 'forged', a: 1 });
    expect(Object.entries(lastCall().args)).toEqual([
      ['a', 1],
      ['token', SESSION_TOKEN],
    ]);
    // @ts-expect-error: the filter's type has no token, and a forged one is replaced all the same
    await api.tableApi.getTableOperationsAudit({ dateFrom: '2026-01-01', token: 'forged', limit: 5 });
    expect(lastCall()).toEqual({
      cmd: 'get_table_operations_audit',
      args: { dateFrom: '2026-01-01', limit: 5, token: SESSION_TOKEN },
    });
  });

  it('passes the session commands their own token argument rather than the session token', async () => {
    useAuthStore.setState({ token: null });
    await api.authApi.validateSession('t1');
    await api.authApi.verifyUserPin('t2', '4321');
    expect(host.commandCalls()).toEqual([
      { cmd: 'validate_session', args: { token: 't1' } },
      { cmd: 'verify_user_pin', args: { token: 't2', pin: '4321' } },
    ]);
  });
});

describe('argument objects', () => {
  it.each([
    ['positional values map to keys in order', () => api.orderApi.addOrderItem('o1', { itemId: 'm1', quantity: 1 }), 'add_order_item', { orderId: 'o1', input: { itemId: 'm1', quantity: 1 } }],
    ['left-out parameters are not sent', () => api.orderApi.listOrders(), 'list_orders', {}],
    ['method names in brackets reach their command', () => api.reportApi.getExciseBLReport('2026-01-01', '2026-01-31', 'brand'), 'get_excise_bl_report', { startDate: '2026-01-01', endDate: '2026-01-31', groupBy: 'brand' }],
    ['renamed set-up method', () => api.settingsApi.getBusinessDate(), 'get_current_business_date', {}],
    ['print with the KOT id', () => api.printerApi.printKot('k1'), 'print_kot', { kotId: 'k1' }],
  ])('%s', async (_name, call, cmd, args) => {
    await call();
    expect(lastCall()).toEqual({ cmd, args: { ...args, token: SESSION_TOKEN } });
  });
});

describe('substitutions', () => {
  it.each([
    ['get_sales_report, empty order type', () => api.reportApi.getSalesReport('2026-01-01', '2026-01-02', ''), { startDate: '2026-01-01', endDate: '2026-01-02', orderType: null }],
    ['get_sales_report, absent order type', () => api.reportApi.getSalesReport('2026-01-01', '2026-01-02'), { startDate: '2026-01-01', endDate: '2026-01-02', orderType: null }],
    ['get_sales_report, given order type', () => api.reportApi.getSalesReport('2026-01-01', '2026-01-02', 'takeaway'), { startDate: '2026-01-01', endDate: '2026-01-02', orderType: 'takeaway' }],
    ['get_aggregator_report', () => api.reportApi.getAggregatorReport('d1', 'd2', ''), { startDate: 'd1', endDate: 'd2', platform: null }],
    ['get_settlement_report', () => api.reportApi.getSettlementReport('d1', 'd2', '', null, 'matched'), { startDate: 'd1', endDate: 'd2', methodFilter: null, gatewayFilter: null, statusFilter: 'matched' }],
    ['update_settlement_status', () => api.reportApi.updateSettlementStatus('r1', 'settled', ''), { recordId: 'r1', status: 'settled', notes: null }],
    ['list_aggregator_reconciliations', () => api.reportApi.listAggregatorReconciliations(), { platform: null, startDate: null, endDate: null }],
    ['food cost by category, absent mode', () => api.reportApi.getFoodCostByCategoryReport('d1', 'd2'), { startDate: 'd1', endDate: 'd2', costMode: 'historical' }],
    ['food cost by category, null mode', () => api.reportApi.getFoodCostByCategoryReport('d1', 'd2', null), { startDate: 'd1', endDate: 'd2', costMode: 'historical' }],
    ['food cost by category, empty mode passes', () => api.reportApi.getFoodCostByCategoryReport('d1', 'd2', ''), { startDate: 'd1', endDate: 'd2', costMode: '' }],
    ['seat_reservation without input', () => api.reservationApi.seatReservation('r1'), { id: 'r1', input: {} }],
    ['seat_reservation with null input', () => api.reservationApi.seatReservation('r1', null), { id: 'r1', input: {} }],
    ['reverse_po_receipt nests under input', () => api.purchaseOrderApi.reversePOReceipt('po1', [{ poItemId: 'i1', quantity: 1, reason: 'damaged' }], '9999', 'k1'), { input: { purchaseOrderId: 'po1', items: [{ poItemId: 'i1', quantity: 1, reason: 'damaged' }], managerPin: '9999', idempotencyKey: 'k1' } }],
  ])('%s', async (_name, call, args) => {
    await call();
    expect(lastCall().args).toEqual({ ...args, token: SESSION_TOKEN });
  });
});

describe('idempotency keys', () => {
  const KEY_FORM = /^\d{13,}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it('adjustBalance takes (customer, amount, PIN, notes, key) and sends the keys in their own order', async () => {
    await api.creditApi.adjustBalance('c1', 50, '1234', 'goodwill', 'key-1');
    expect(Object.entries(lastCall().args)).toEqual([
      ['customerId', 'c1'],
      ['amount', 50],
      ['notes', 'goodwill'],
      ['managerPin', '1234'],
      ['idempotencyKey', 'key-1'],
      ['token', SESSION_TOKEN],
    ]);
  });

  it('adjustBalance makes a fresh key when none is given and keeps a given one', async () => {
    await api.creditApi.adjustBalance('c1', 50, '1234', 'n');
    await api.creditApi.adjustBalance('c1', 50, '1234', 'n');
    await api.creditApi.adjustBalance('c1', 50, '1234', 'n', 'same');
    await api.creditApi.adjustBalance('c1', 50, '1234', 'n', 'same');
    const keys = host.commandCalls().map((c) => c.args.idempotencyKey as string);
    expect(keys[0]).toMatch(KEY_FORM);
    expect(keys[1]).toMatch(KEY_FORM);
    expect(keys[0]).not.toBe(keys[1]);
    expect(keys.slice(2)).toEqual(['same', 'same']);
  });

  it('voidTransaction carries a fresh key on every call', async () => {
    await api.creditApi.voidTransaction('t1', '1234', 'wrong entry');
    await api.creditApi.voidTransaction('t1', '1234', 'wrong entry');
    const [a, b] = host.commandCalls().map((c) => c.args);
    expect(a).toMatchObject({ transactionId: 't1', managerPin: '1234', reason: 'wrong entry' });
    expect(a.idempotencyKey).toMatch(KEY_FORM);
    expect(b.idempotencyKey).toMatch(KEY_FORM);
    expect(a.idempotencyKey).not.toBe(b.idempotencyKey);
  });

  it('the key starts with the current time in milliseconds', async () => {
    const before = Date.now();
    await api.creditApi.voidTransaction('t1', '1234', 'r');
    const ms = Number(String(lastCall().args.idempotencyKey).split('-')[0]);
    expect(ms).toBeGreaterThanOrEqual(before);
    expect(ms).toBeLessThanOrEqual(Date.now());
  });
});

describe('results and errors pass through unchanged', () => {
  it('resolves with the command result and rejects with the plain error text', async () => {
    removeBridge();
    host = installFakeBridge((cmd) => {
      if (cmd === 'get_order') return { id: 'o1', total: 10 };
      throw 'Order not found: o2';
    });
    signIn();
    await expect(api.orderApi.getOrder('o1')).resolves.toEqual({ id: 'o1', total: 10 });
    const rejection = await api.orderApi.cancelOrder('o2', { reason: 'x' }).catch((e: unknown) => e);
    expect(rejection).toBe('Order not found: o2');
    expect(rejection).not.toBeInstanceOf(Error);
  });
});
