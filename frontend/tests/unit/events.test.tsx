import { QueryClient } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { orderKeys } from '@/features/billing/hooks/order-queries';
import { invalidateForEvent, useDesktopEvents, useGuardedEvent } from '@/lib/events';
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

describe('what events mark stale', () => {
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

  // The lists as the billing screen keys them: an event that names another key refreshes nothing.
  const pickup = JSON.stringify(orderKeys.readyForPickup);
  const repayment = JSON.stringify(orderKeys.needsRepayment);
  it.each([
    ['kot:created of this station', 'kot:created', { station: 'grill' }, 'grill', ['["kots","list"]']],
    ['kot:created of another station', 'kot:created', { station: 'bar' }, 'grill', []],
    ['kot:item_status_changed of another station', 'kot:item_status_changed', { station: 'bar' }, 'grill', ['["kots","list"]']],
    ['kot:status_changed with no station bound', 'kot:status_changed', { station: 'bar' }, null, ['["kots","list"]', pickup]],
    ['order:all_kots_ready', 'order:all_kots_ready', {}, null, [pickup]],
    ['order:picked_up', 'order:picked_up', {}, null, [pickup]],
    ['order:partially_paid', 'order:partially_paid', {}, null, [repayment]],
    ['an unknown event', 'menu:changed', {}, null, []],
  ])('%s', async (_name, event, payload, station, expected) => {
    const client = cacheWith([['kots', 'list'], [...orderKeys.needsRepayment], [...orderKeys.readyForPickup], ['tables']]);
    await invalidateForEvent(client, event, payload, station);
    expect(staleKeys(client)).toEqual(expected);
  });
});
