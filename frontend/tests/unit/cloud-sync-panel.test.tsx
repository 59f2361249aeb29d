import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudSyncPanel } from '@/features/terminal-sync/components/cloud-sync-panel';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CloudSyncResult, CloudSyncStatus } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

const linked: CloudSyncStatus = {
  configured: true,
  apiUrl: 'https://cloud.example',
  keyConfigured: true,
  keyUnreadable: false,
  lastSyncAt: '2026-03-20 12:00:00',
  lastSyncStatus: 'Cloud returned success=false',
  backfillDone: true,
};

/** The panel over a host whose pushes wait for `release` and answer `pushes[cmd]`. */
function showPanel(pushes: Partial<Record<'trigger_cloud_sync' | 'trigger_cloud_backfill', CloudSyncResult | Error>>, status: CloudSyncStatus = linked) {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((r) => (release = r));
  const host = installFakeBridge(async (cmd) => {
    if (cmd === 'get_cloud_sync_config') return status;
    if (cmd === 'trigger_cloud_sync' || cmd === 'trigger_cloud_backfill') {
      await gate;
      const answer = pushes[cmd];
      if (answer instanceof Error) throw answer;
      return answer;
    }
    return null;
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <CloudSyncPanel />
    </QueryClientProvider>,
  );
  return { host, release: () => release() };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const statusReads = (host: ReturnType<typeof installFakeBridge>) => host.calls.filter((c) => c.cmd === 'get_cloud_sync_config').length;

beforeEach(() => {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
  Object.values(toast).forEach((f) => f.mockReset());
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('cloud sync panel', () => {
  it('says a key saved on another machine cannot be read here and asks for it again', async () => {
    showPanel({}, { ...linked, keyUnreadable: true });
    await screen.findByText('The saved cloud API key cannot be read on this machine');
    expect(screen.getByRole('alert').textContent).toContain('Enter it again and save');
    expect(screen.getByText('(cannot be read here — enter it again)')).toBeTruthy();
    expect(screen.queryByText(/already set/)).toBeNull();
    expect((screen.getByLabelText(/API Key/) as HTMLInputElement).placeholder).toBe('Paste your terminal API key');
  });

  it('shows the last attempt with its mark and never fills the key', async () => {
    showPanel({});
    await screen.findByText('2026-03-20 12:00:00');
    expect(screen.getByText('Cloud returned success=false')).toBeTruthy();
    expect(screen.getByLabelText('Failed')).toBeTruthy();
    // The address is copied into the field once the status has rendered: wait for it.
    await waitFor(() => expect((screen.getByLabelText('Cloud API URL') as HTMLInputElement).value).toBe('https://cloud.example'));
    expect((screen.getByLabelText(/API Key/) as HTMLInputElement).value).toBe('');
    // The history went out already: no reminder.
    expect(screen.queryByText('Historical data not yet synced')).toBeNull();
  });

  it.each<[string, string, CloudSyncResult | Error, 'success' | 'error', string, string | undefined]>([
    ['Sync Now', 'trigger_cloud_sync', { success: true, message: 'Synced 3 orders, 4 items, 1 KOTs, 2 payments, 0 credit notes', ordersSynced: 3 }, 'success', 'Synced 3 orders, 4 items, 1 KOTs, 2 payments, 0 credit notes', undefined],
    ['Sync Now', 'trigger_cloud_sync', { success: false, message: 'Authentication failed — check API key', ordersSynced: 0 }, 'error', 'Sync failed', 'Authentication failed — check API key'],
    ['Sync Now', 'trigger_cloud_sync', new Error('Cloud sync not configured'), 'error', 'Sync failed', 'Cloud sync not configured'],
    ['Sync All Historical Data', 'trigger_cloud_backfill', { success: true, message: 'Historical backfill complete — synced 11 orders', ordersSynced: 11 }, 'success', 'Historical data synced successfully', 'Historical backfill complete — synced 11 orders'],
    ['Sync All Historical Data', 'trigger_cloud_backfill', { success: false, message: 'Request timed out', ordersSynced: 0 }, 'error', 'Backfill failed', 'Request timed out'],
  ])('%s answered %#: tells the outcome and reads the status again', async (label, cmd, answer, kind, title, description) => {
    const { host, release } = showPanel({ [cmd]: answer });
    await screen.findByText('2026-03-20 12:00:00');
    const before = statusReads(host);
    fireEvent.click(button(label));
    // While one push runs neither can start another.
    await waitFor(() => expect(button('Sync Now').disabled).toBe(true));
    expect(button('Sync All Historical Data').disabled).toBe(true);
    release();
    await waitFor(() => expect(button('Sync Now').disabled).toBe(false));
    expect(toast[kind]).toHaveBeenCalledTimes(1);
    expect(toast[kind].mock.calls[0][0]).toBe(title);
    expect(toast[kind].mock.calls[0][1]?.description).toBe(description);
    await waitFor(() => expect(statusReads(host)).toBeGreaterThan(before));
  });
});
