import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useKotEvents, type KotEventOptions } from '@/features/kots/hooks/use-kot-events';
import { NEW_KOT_SOUND } from '@/features/kots/sounds';
import { useAuthStore } from '@/lib/auth/auth-store';
import { installFakeBridge, removeBridge } from './fake-bridge';

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await new Promise((r) => setTimeout(r, 0));
};

let played: string[] = [];
class FakeAudio {
  volume = 1;
  constructor(public src: string) {}
  play() {
    played.push(`${this.src}@${this.volume}`);
    return Promise.resolve();
  }
}

function mount(options: KotEventOptions) {
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity } } });
  client.setQueryData(['kots', 'board', null], []);
  client.setQueryData(['orders', 'list'], []);
  const seen: { isNewKot: (id: string) => boolean } = { isNewKot: () => false };
  function Listener() {
    Object.assign(seen, useKotEvents(options));
    return null;
  }
  render(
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
  return { stale, seen };
}

const created = (station: string) => ({ kot: { id: `kot-${station}`, station, priority: 'normal' }, orderId: 'o1', tableNumber: 'T2' });

beforeEach(() => {
  played = [];
  vi.stubGlobal('Audio', FakeAudio);
  useAuthStore.setState({ user: { id: 'u1', username: 'k', displayName: 'K', role: 'kitchen', hasPin: true } as never });
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.unstubAllGlobals();
});

describe('KOT event listener', () => {
  it('ignores a new KOT of another station entirely: no refresh, no sound, no highlight, no callback', async () => {
    const host = installFakeBridge();
    const onKotCreated = vi.fn();
    const { stale, seen } = mount({ station: 'kitchen', onKotCreated });
    await flush();
    host.push('kot:created', created('bar'));
    await flush();
    expect(stale()).toEqual([]);
    expect(played).toEqual([]);
    expect(onKotCreated).not.toHaveBeenCalled();
    expect(seen.isNewKot('kot-bar')).toBe(false);
  });

  it('hears cancelled units of a line for its own station only', async () => {
    const host = installFakeBridge();
    const onKotItemCancelled = vi.fn();
    const { stale } = mount({ station: 'kitchen', onKotItemCancelled });
    await flush();
    const cancelled = (station: string) => ({ kotId: 'k1', orderId: 'o1', kotNumber: 'K-1', station, itemId: 'ki-1', quantity: 0 });
    host.push('kot:item_cancelled', cancelled('bar'));
    await flush();
    expect(stale()).toEqual([]);
    expect(onKotItemCancelled).not.toHaveBeenCalled();
    host.push('kot:item_cancelled', cancelled('kitchen'));
    await flush();
    expect(stale()).toEqual(['kots']);
    expect(onKotItemCancelled).toHaveBeenCalledWith(cancelled('kitchen'));
  });

  it('refreshes, sounds, highlights and calls back for a new KOT of its station', async () => {
    const host = installFakeBridge();
    const onKotCreated = vi.fn();
    const { stale, seen } = mount({ station: 'kitchen', onKotCreated });
    await flush();
    host.push('kot:created', created('kitchen'));
    await flush();
    expect(stale()).toEqual(['kots']);
    expect(played).toEqual([`${NEW_KOT_SOUND}@0.7`]);
    expect(onKotCreated).toHaveBeenCalledWith(expect.objectContaining({ id: 'kot-kitchen' }), 'o1', 'T2');
    expect(seen.isNewKot('kot-kitchen')).toBe(true);
  });

  it('passes a priority change of another station to the callback without refreshing', async () => {
    const host = installFakeBridge();
    const onKotPriorityChanged = vi.fn();
    const { stale } = mount({ station: 'kitchen', onKotPriorityChanged });
    await flush();
    host.push('kot:priority_changed', { kotId: 'k1', orderId: 'o1', oldPriority: 'normal', newPriority: 'rush', station: 'bar' });
    await flush();
    expect(onKotPriorityChanged).toHaveBeenCalledTimes(1);
    expect(stale()).toEqual([]);
  });

  it('refreshes on a line change whatever the station', async () => {
    const host = installFakeBridge();
    const { stale } = mount({ station: 'kitchen' });
    await flush();
    host.push('kot:item_status_changed', { kotId: 'k1', itemId: 'i1', oldStatus: 'pending', newStatus: 'completed', allItemsComplete: false });
    await flush();
    expect(stale()).toEqual(['kots']);
  });

  it('stays silent when the user has turned alert sounds off, ready bell included', async () => {
    useAuthStore.setState({ user: { id: 'u1', username: 'k', displayName: 'K', role: 'kitchen', hasPin: true, alertSoundEnabled: false } as never });
    const host = installFakeBridge();
    mount({ enableReadyBell: true });
    await flush();
    host.push('kot:created', created('kitchen'));
    host.push('kot:status_changed', { kotId: 'k1', orderId: 'o1', kotNumber: 'K-1', oldStatus: 'preparing', newStatus: 'ready', station: 'kitchen' });
    await flush();
    expect(played).toEqual([]);
  });
});
