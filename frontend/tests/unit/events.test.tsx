import { QueryClient, QueryClientProvider, QueryObserver } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { orderKeys } from '@/features/billing/hooks/order-queries';
import { useFloorFollowsTheStore } from '@/features/tables/hooks/use-tables';
import { STALE_AT_MOST_EVERY_MS, invalidateForEvent, useDesktopEvents, useGuardedEvent } from '@/lib/events';
import { listen } from '@/lib/platform';
import { installFakeBridge, removeBridge } from './fake-bridge';

const flush = () => new Promise((r) => setTimeout(r, 0));
afterEach(() => removeBridge());

describe('platform events', () => {
  it('registers interest once per event name, fans events out, and drops interest with the last handler', async () => {
    const host = installFakeBridge();
    const a = vi.fn();
    const b = vi.fn();
    const unA = await listen('kot:created', a);
    const unB = await listen('kot:created', b);
    host.push('kot:created', { id: 'k1' }, 7);
    host.push('kot:ready', {});
    expect(a).toHaveBeenCalledWith({ event: 'kot:created', id: 7, payload: { id: 'k1' } });
    expect(b).toHaveBeenCalledTimes(1);
    unA();
    unA();
    host.push('kot:created', {});
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
    unB();
    await flush();
    expect(host.calls.filter((c) => c.cmd.startsWith('plugin:event')).map((c) => c.cmd)).toEqual([
      'plugin:event|listen',
      'plugin:event|unlisten',
    ]);
  });
});

describe('subscription forms', () => {
  function DesktopOnly({ onKot }: { onKot: () => void }) {
    useDesktopEvents('use-kot-events', [
      { event: 'kot:created', handler: onKot },
      { event: 'kot:status_changed', handler: onKot },
    ]);
    return null;
  }

  it('the desktop-only form subscribes nothing in a plain browser', async () => {
    const onKot = vi.fn();
    const view = render(<DesktopOnly onKot={onKot} />);
    await flush();
    view.unmount();
    expect(onKot).not.toHaveBeenCalled();
  });

  it('the desktop-only form logs a failed registration with its prefix and keeps the others', async () => {
    const host = installFakeBridge((cmd, args) => {
      if (cmd === 'plugin:event|listen' && args.event === 'kot:created') throw 'denied';
      return null;
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const onKot = vi.fn();
    const view = render(<DesktopOnly onKot={onKot} />);
    await flush();
    await flush();
    expect(log).toHaveBeenCalledWith('[use-kot-events] Failed to setup kot:created listener:', 'denied');
    host.push('kot:status_changed', {});
    expect(onKot).toHaveBeenCalledTimes(1);
    view.unmount();
    host.push('kot:status_changed', {});
    expect(onKot).toHaveBeenCalledTimes(1);
    log.mockRestore();
  });

  it('the guarded form unlistens a registration that completes after unmount', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const host = installFakeBridge(async (cmd) => {
      if (cmd === 'plugin:event|listen') await gate;
      return null;
    });
    const handler = vi.fn();
    function Billing() {
      useGuardedEvent('order:partially_paid', handler);
      return null;
    }
    const view = render(<Billing />);
    await flush();
    view.unmount();
    release();
    await flush();
    await flush();
    host.push('order:partially_paid', {});
    expect(handler).not.toHaveBeenCalled();
    expect(host.calls.map((c) => c.cmd)).toContain('plugin:event|unlisten');
  });
});

function cacheWith(keys: unknown[][]) {
  const client = new QueryClient();
  for (const key of keys) client.setQueryData(key, 1);
  return client;
}
const staleKeys = (client: QueryClient) =>
  client
    .getQueryCache()
    .getAll()
    .filter((q) => q.isStale())
    .map((q) => JSON.stringify(q.queryKey));

describe('what events mark stale', () => {

  // The lists as the billing screen keys them: an event that names another key refreshes nothing.
  const pickup = JSON.stringify(orderKeys.readyForPickup);
  const repayment = JSON.stringify(orderKeys.needsRepayment);
  const bill = JSON.stringify(orderKeys.bill('o1'));
  const refundable = '["refunds","paid-orders"]';
  const customer = '["customers","one","c1"]';
  const account = '["credit","summary","c1"]';
  const points = '["loyalty","customer","c1"]';
  const menu = '["menu","items","all"]';
  const variants = '["menu","variants","item-1"]';
  it.each([
    ['kot:created of this station', 'kot:created', { station: 'grill' }, 'grill', ['["kots","list"]']],
    ['kot:created of another station', 'kot:created', { station: 'bar' }, 'grill', []],
    ['kot:item_status_changed of another station', 'kot:item_status_changed', { station: 'bar' }, 'grill', ['["kots","list"]']],
    ['kot:status_changed with no station bound', 'kot:status_changed', { station: 'bar' }, null, ['["kots","list"]', pickup]],
    ['order:all_kots_ready', 'order:all_kots_ready', {}, null, [pickup]],
    ['order:picked_up', 'order:picked_up', {}, null, [pickup]],
    ['order:partially_paid', 'order:partially_paid', {}, null, [repayment]],
    // This terminal's own writes, a handheld's among them: every list and count of the till, the refund
    // search among them, and the floor, which shows the order on its table; the open order's bill follows
    // by itself.
    ['order:changed', 'order:changed', { orderId: 'o1' }, null, [repayment, pickup, '["tables"]', '["sync","locks"]', refundable]],
    ['day:figures_changed', 'day:figures_changed', { cause: 'payment' }, null, [repayment, pickup, refundable]],
    ['sync:payment-created', 'sync:payment-created', { orderId: 'o1' }, null, [bill, repayment, pickup, '["tables"]', refundable]],
    ['table:changed', 'table:changed', { tableId: 'tbl-3', newStatus: 'occupied' }, null, ['["tables"]']],
    ['table:lock-changed', 'table:lock-changed', { tableNumber: 'T3' }, null, ['["tables"]', '["sync","locks"]']],
    ['sync:table-lock-changed', 'sync:table-lock-changed', { tableNumber: 'T3' }, null, ['["tables"]', '["sync","locks"]']],
    ['an unknown event', 'menu:changed', {}, null, []],
    // A customer's row or ledger moved, here or on another till: what shows a customer, and nothing else.
    ['customer:changed', 'customer:changed', {}, null, [customer, account, points]],
    ["another till's ledger rows", 'sync:records-changed', ['customers', 'credit_transactions', 'loyalty_transactions'], null, [customer, account, points]],
    ["another till's edit of a customer", 'sync:records-changed', ['customers/c1'], null, [customer, account, points]],
    ["another till's cash entry", 'sync:records-changed', ['cash_entries/e1'], null, []],
    // A dish switched off or repriced at another till: the menu every selling screen reads, and nothing else.
    ["another till's menu", 'sync:records-changed', ['menu_items'], null, [menu, variants]],
    ["another till's menu and customers", 'sync:records-changed', ['item_variants', 'customers'], null, [customer, account, points, menu, variants]],
  ])('%s', async (_name, event, payload, station, expected) => {
    const client = cacheWith([
      ['kots', 'list'],
      [...orderKeys.bill('o1')],
      [...orderKeys.needsRepayment],
      [...orderKeys.readyForPickup],
      ['tables'],
      ['sync', 'locks'],
      ['refunds', 'paid-orders'],
      ['customers', 'one', 'c1'],
      ['credit', 'summary', 'c1'],
      ['loyalty', 'customer', 'c1'],
      ['menu', 'items', 'all'],
      ['menu', 'variants', 'item-1'],
    ]);
    await invalidateForEvent(client, event, payload, station);
    expect(staleKeys(client)).toEqual(expected);
  });
});

describe('marking stale in bursts', () => {
  afterEach(() => vi.useRealTimers());

  /**
   * One shown list of the `orders` family that reads `version` (what the store holds) in `readMs`,
   * noting each read's start and how many reads overlap; the client uses `markStale` as events do.
   */
  function shownList(readMs: number) {
    const client = new QueryClient();
    const store = { version: 0 };
    const reads: { at: number; version: number }[] = [];
    let reading = 0;
    let mostAtOnce = 0;
    const observer = new QueryObserver(client, {
      queryKey: ['orders', 'list'],
      queryFn: async () => {
        reads.push({ at: Date.now(), version: store.version });
        reading += 1;
        mostAtOnce = Math.max(mostAtOnce, reading);
        const version = store.version;
        await new Promise((r) => setTimeout(r, readMs));
        reading -= 1;
        return version;
      },
    });
    const unsubscribe = observer.subscribe(() => undefined);
    return { client, store, reads, observer, unsubscribe, mostAtOnce: () => mostAtOnce };
  }

  it.each([
    ['reads quicker than the spacing', 50],
    ['reads slower than the spacing', 600],
  ])('a burst of 400 changes in 4 s reads the list a few times a second, never two reads at once, and the last read sees the last change (%s)', async (_name, readMs) => {
    vi.useFakeTimers();
    const list = shownList(readMs);
    await vi.advanceTimersByTimeAsync(readMs + 10);
    expect(list.reads).toHaveLength(1);
    const burstFrom = Date.now();
    for (let change = 1; change <= 400; change += 1) {
      list.store.version = change;
      void invalidateForEvent(list.client, 'sync:order-updated', { orderId: `o${change}` });
      await vi.advanceTimersByTimeAsync(10);
    }
    const burstEnd = Date.now();
    await vi.advanceTimersByTimeAsync(STALE_AT_MOST_EVERY_MS + 2 * readMs + 10);
    const inBurst = list.reads.slice(1);
    // 4 s at one marking per spacing, and one after the burst for its last changes.
    expect(inBurst.length).toBeGreaterThanOrEqual(2);
    expect(inBurst.length).toBeLessThanOrEqual(Math.ceil((burstEnd - burstFrom) / STALE_AT_MOST_EVERY_MS) + 1);
    for (let i = 1; i < inBurst.length; i += 1) expect(inBurst[i].at - inBurst[i - 1].at).toBeGreaterThanOrEqual(STALE_AT_MOST_EVERY_MS);
    expect(list.mostAtOnce()).toBe(1);
    expect(list.reads.at(-1)!.version).toBe(400);
    expect(list.observer.getCurrentResult().data).toBe(400);
    list.unsubscribe();
  });

  it('marks the first change after a quiet spell at once, and gathers the families of the changes that follow into one marking', async () => {
    vi.useFakeTimers();
    const list = shownList(20);
    list.client.setQueryData(['tables', 'list'], 1);
    list.client.setQueryData(['payments', 'list'], 1);
    await vi.advanceTimersByTimeAsync(1_000);
    const before = list.reads.length;
    void invalidateForEvent(list.client, 'sync:order-updated', {});
    await vi.advanceTimersByTimeAsync(0);
    expect(list.reads).toHaveLength(before + 1);
    const stale = (key: string) => list.client.getQueryCache().find({ queryKey: [key, 'list'] })!.isStale();
    list.client.setQueryData(['payments', 'list'], 2);
    const marked = invalidateForEvent(list.client, 'sync:table-changed', {});
    void invalidateForEvent(list.client, 'sync:payment-created', {});
    await vi.advanceTimersByTimeAsync(100);
    expect([stale('tables'), stale('payments')]).toEqual([false, false]);
    await vi.advanceTimersByTimeAsync(STALE_AT_MOST_EVERY_MS);
    await marked;
    expect([stale('tables'), stale('payments')]).toEqual([true, true]);
    expect(list.reads).toHaveLength(before + 2);
    list.unsubscribe();
  });
});

function Floor({ shown }: { shown: boolean }) {
  useFloorFollowsTheStore(shown);
  return null;
}

// The floor's reads in a cache, fresh, as the till holds them between openings of the sheet.
const floorCache = () => cacheWith([['tables', 'list', null, null], ['tables', 'sections'], ['users', 'list']]);
const stale = (client: QueryClient) => staleKeys(client).sort();

describe('the floor follows the store', () => {
  it('reads the store again as it opens, and after every write this terminal tells while it is shown', async () => {
    const host = installFakeBridge();
    const client = floorCache();
    const view = render(
      <QueryClientProvider client={client}>
        <Floor shown={false} />
      </QueryClientProvider>,
    );
    await flush();
    host.push('order:changed', { orderId: 'o1' });
    await flush();
    expect(stale(client)).toEqual([]);
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|listen')).toEqual([]);

    view.rerender(
      <QueryClientProvider client={client}>
        <Floor shown />
      </QueryClientProvider>,
    );
    await flush();
    expect(stale(client)).toEqual(['["tables","list",null,null]', '["tables","sections"]']);

    // Fresh again, then a handheld's write through this terminal's web server is told.
    const refresh = () => {
      for (const key of [['tables', 'list', null, null], ['tables', 'sections']]) client.setQueryData(key, []);
    };
    refresh();
    for (const [event, payload] of [
      ['order:changed', { orderId: 'o2' }],
      ['table:changed', { tableId: 'tbl-3' }],
      ['table:lock-changed', { tableNumber: 'T3' }],
      ['sync:table-lock-changed', { tableNumber: 'T4' }],
    ] as const) {
      host.push(event, payload);
      await vi.waitFor(() => expect(stale(client)).toEqual(['["tables","list",null,null]', '["tables","sections"]']));
      refresh();
    }
    view.unmount();
  });
});
