import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SYNC_EVENTS, useSyncEvents } from '@/features/terminal-sync/hooks/use-sync-events';
import { useTerminalSyncStore } from '@/features/terminal-sync/stores/terminal-sync-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await new Promise((r) => setTimeout(r, 0));
};
const FAMILIES = ['orders', 'tables', 'kots', 'payments', 'users', 'menu', 'refunds'];

function Listener() {
  useSyncEvents();
  return null;
}

/** A query cache holding one fresh query per family, with the listener mounted on it. */
function mount() {
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity } } });
  for (const family of FAMILIES) client.setQueryData([family, 'list'], []);
  const view = render(
    <QueryClientProvider client={client}>
      <Listener />
    </QueryClientProvider>,
  );
  const stale = () =>
    client
      .getQueryCache()
      .getAll()
      .filter((q) => q.isStale())
      .map((q) => q.queryKey[0]);
  return { view, stale };
}

const listens = (host: ReturnType<typeof installFakeBridge>) =>
  host.calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args.event);
const unlistens = (host: ReturnType<typeof installFakeBridge>) =>
  host.calls.filter((c) => c.cmd === 'plugin:event|unlisten').map((c) => c.args.event);

beforeEach(() => useTerminalSyncStore.setState({ auditIntegrityFailure: undefined }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('sync events', () => {
  it.each([
    ['sync:order-created', ['orders', 'tables']],
    // Another till's payment, refund or cancellation moves the refund search too.
    ['sync:order-updated', ['orders', 'kots', 'payments', 'refunds']],
    ['sync:order-status-changed', ['orders', 'tables', 'refunds']],
    ['sync:table-changed', ['tables']],
    ['sync:payment-created', ['orders', 'tables', 'payments', 'refunds']],
    ['sync:payment-cancelled', ['orders', 'tables', 'payments', 'refunds']],
    ['sync:user-changed', ['users']],
    // A full copy brings the menu too: a dish switched off elsewhere leaves the grid with it.
    ['sync:full-sync-complete', ['orders', 'tables', 'kots', 'payments', 'users', 'menu', 'refunds']],
    ['sync:kot-created', []],
  ])('%s marks %j stale', async (event, families) => {
    const host = installFakeBridge();
    const { stale } = mount();
    await flush();
    host.push(event, { orderId: 'o1' });
    await flush();
    expect(stale()).toEqual(families);
  });

  it('subscribes to every event in order and drops them all on unmount', async () => {
    const host = installFakeBridge();
    const { view } = mount();
    await flush();
    expect(listens(host)).toEqual([...SYNC_EVENTS]);
    view.unmount();
    await flush();
    expect(unlistens(host).sort()).toEqual([...SYNC_EVENTS].sort());
  });

  it('stores the audit integrity report with a warning', async () => {
    const host = installFakeBridge();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mount();
    await flush();
    const report = {
      isValid: false,
      totalEntries: 40,
      verifiedEntries: 12,
      legacyEntries: 0,
      firstInvalidId: 'a13',
      firstInvalidReason: 'hash mismatch',
    };
    host.push('audit:integrity-failure', report);
    expect(useTerminalSyncStore.getState().auditIntegrityFailure).toEqual(report);
    expect(warn).toHaveBeenCalledWith('[audit] Integrity failure detected:', 'hash mismatch');
    warn.mockRestore();
  });

  it('does nothing in a plain browser', async () => {
    const { stale } = mount();
    await flush();
    expect(stale()).toEqual([]);
  });

  it('logs a failed subscription once, keeps the ones made before it and tries no more', async () => {
    const host = installFakeBridge((cmd, args) => {
      if (cmd === 'plugin:event|listen' && args.event === 'sync:table-changed') return Promise.reject('denied');
      return null;
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { stale } = mount();
    await flush();
    expect(log.mock.calls).toEqual([['[use-sync-events] Failed to setup sync listeners:', 'denied']]);
    expect(listens(host)).toEqual(['sync:order-created', 'sync:order-updated', 'sync:order-status-changed', 'sync:table-changed']);
    host.push('sync:order-created', {});
    host.push('sync:user-changed', {});
    await flush();
    expect(stale()).toEqual(['orders', 'tables']);
    log.mockRestore();
  });

  it('drops a subscription whose registration completes after unmount, and makes no more', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const host = installFakeBridge(async (cmd, args) => {
      if (cmd === 'plugin:event|listen' && args.event === 'sync:order-updated') await gate;
      return null;
    });
    const { view, stale } = mount();
    await flush();
    view.unmount();
    release();
    await flush();
    expect(listens(host)).toEqual(['sync:order-created', 'sync:order-updated']);
    expect(unlistens(host).sort()).toEqual(['sync:order-created', 'sync:order-updated']);
    host.push('sync:order-updated', {});
    await flush();
    expect(stale()).toEqual([]);
  });
});
