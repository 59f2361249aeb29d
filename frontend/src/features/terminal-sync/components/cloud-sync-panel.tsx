import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { CircleCheck, CircleX, TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { SettingsSection } from '@/components/ui/settings-section';
import { Spinner } from '@/components/ui/spinner';
import { UnreadableKeyNotice } from '@/components/ui/unreadable-key-notice';
import type { CloudSyncResult } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { cloudSyncApi, syncKeys } from '../api';

type Busy = 'saving' | 'testing' | 'syncing' | 'backfilling' | null;

/** The outcome of a push as the panel tells it: a push that failed is a result, not an error. */
function tellPush(result: CloudSyncResult, texts: { success: (r: CloudSyncResult) => void; failed: string }) {
  if (result.success) texts.success(result);
  else notify.error(texts.failed, { description: result.message });
}

/**
 * The link of this terminal to the cloud dashboard: its address and key, a test of both, the
 * last push, and pushes by hand. The key is never shown; a stored one only changes the
 * placeholder.
 */
export function CloudSyncPanel() {
  const client = useQueryClient();
  const status = useQuery({ queryKey: syncKeys.cloud, queryFn: () => cloudSyncApi.getCloudSyncConfig(), retry: false });
  const [url, setUrl] = useState('');
  const [apiKey, setApiKey] = useState('');
  const [busy, setBusy] = useState<Busy>(null);

  useEffect(() => {
    if (status.data?.apiUrl) setUrl(status.data.apiUrl);
  }, [status.data?.apiUrl]);
  useEffect(() => {
    if (status.error) notify.error('Failed to load cloud sync config', { description: errorMessage(status.error) });
  }, [status.error]);

  const reload = () => client.invalidateQueries({ queryKey: syncKeys.cloud });
  const run = async (flag: Exclude<Busy, null>, work: () => Promise<void>) => {
    setBusy(flag);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  };

  const save = () => {
    const u = url.trim();
    const k = apiKey.trim();
    if (!u || !k) {
      notify.error('Both URL and API key are required');
      return;
    }
    void run('saving', async () => {
      try {
        await cloudSyncApi.saveCloudSyncConfig(u, k);
        notify.success('Cloud sync configuration saved');
        setApiKey('');
        await reload();
      } catch (e) {
        notify.error('Failed to save config', { description: errorMessage(e) });
      }
    });
  };
  const test = () =>
    run('testing', async () => {
      try {
        await cloudSyncApi.testCloudConnection();
        notify.success('Connection successful');
      } catch (e) {
        notify.error('Connection failed', { description: errorMessage(e) });
      }
    });
  const syncNow = () =>
    run('syncing', async () => {
      try {
        tellPush(await cloudSyncApi.triggerCloudSync(), { success: (r) => notify.success(r.message), failed: 'Sync failed' });
      } catch (e) {
        notify.error('Sync failed', { description: errorMessage(e) });
      }
      await reload();
    });
  const backfill = () =>
    run('backfilling', async () => {
      try {
        tellPush(await cloudSyncApi.triggerCloudBackfill(), {
          success: (r) => notify.success('Historical data synced successfully', { description: r.message }),
          failed: 'Backfill failed',
        });
      } catch (e) {
        notify.error('Backfill failed', { description: errorMessage(e) });
      }
      await reload();
    });

  if (status.isPending) {
    return (
      <div className="flex justify-center py-12">
        <Spinner className="h-6 w-6" label="Loading cloud sync" />
      </div>
    );
  }
  const record = status.data;
  const configured = record?.configured === true;
  const keySet = record?.keyConfigured === true;
  // A key saved on another machine reads as set yet cannot be used here.
  const keyUnreadable = keySet && record?.keyUnreadable === true;
  const lastStatus = record?.lastSyncStatus ?? null;
  const pushing = busy === 'syncing' || busy === 'backfilling';

  return (
    <section className="space-y-6" aria-label="Cloud Sync">
      <header className="space-y-1">
        <h2 className="text-2xl font-semibold tracking-tight">Cloud Sync</h2>
        <p className="text-sm text-muted-foreground">
          Connect this terminal to the cloud dashboard for real-time analytics. Only the primary terminal syncs data to the cloud.
        </p>
      </header>

      <SettingsSection title="Configuration">
        {keyUnreadable && <UnreadableKeyNotice what="cloud API key" />}
        <div className="space-y-2">
          <Label htmlFor="cloud-api-url">Cloud API URL</Label>
          <Input id="cloud-api-url" className="h-11" placeholder="https://cloud.example.com" value={url} onChange={(e) => setUrl(e.target.value)} />
        </div>
        <div className="space-y-2">
          <Label htmlFor="cloud-api-key">
            API Key{' '}
            {keyUnreadable ? (
              <span className="text-amber-700 dark:text-amber-300">(cannot be read here — enter it again)</span>
            ) : (
              keySet && <span className="text-muted-foreground">(already set — enter new key to update)</span>
            )}
          </Label>
          <Input
            id="cloud-api-key"
            type="password"
            autoComplete="off"
            className="h-11"
            placeholder={keySet && !keyUnreadable ? '••••••••' : 'Paste your terminal API key'}
            value={apiKey}
            onChange={(e) => setApiKey(e.target.value)}
          />
        </div>
        <div className="flex flex-wrap gap-3">
          <Button size="lg" className="min-w-28" disabled={busy === 'saving'} onClick={save}>
            {busy === 'saving' && <Spinner className="mr-2" />}
            Save
          </Button>
          {configured && (
            <Button size="lg" variant="outline" className="min-w-36" disabled={busy === 'testing'} onClick={() => void test()}>
              {busy === 'testing' && <Spinner className="mr-2" />}
              Test Connection
            </Button>
          )}
        </div>
      </SettingsSection>

      {configured && record?.backfillDone === false && (
        <div
          role="status"
          className="flex items-start gap-3 rounded-md border border-amber-300 bg-amber-50 p-3 text-amber-900 dark:bg-amber-950 dark:text-amber-100"
        >
          <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0" aria-hidden />
          <div>
            <p className="font-medium">Historical data not yet synced</p>
            <p className="text-sm">
              Your past orders and data haven't been pushed to the cloud yet. The next automatic sync will send all historical data, or
              you can trigger it manually below.
            </p>
          </div>
        </div>
      )}

      {configured && (
        <SettingsSection title="Sync Status">
          <div className="flex items-center justify-between gap-4" data-testid="cloud-last-sync">
            <div className="space-y-0.5">
              <div className="text-sm font-medium">Last Sync</div>
              <div className="text-sm text-muted-foreground">{record?.lastSyncAt ?? 'Never synced'}</div>
            </div>
            <div className="flex items-center gap-2 text-sm">
              {lastStatus === 'success' && <CircleCheck className="h-4 w-4 text-green-600" aria-label="Succeeded" />}
              {lastStatus && lastStatus !== 'success' && <CircleX className="h-4 w-4 text-red-600" aria-label="Failed" />}
              <span>{lastStatus ?? '—'}</span>
            </div>
          </div>
          <div className="flex flex-wrap gap-3">
            <Button size="lg" disabled={pushing} onClick={() => void syncNow()}>
              {busy === 'syncing' && <Spinner className="mr-2" />}
              Sync Now
            </Button>
            <Button size="lg" variant="outline" disabled={pushing} onClick={() => void backfill()}>
              {busy === 'backfilling' && <Spinner className="mr-2" />}
              Sync All Historical Data
            </Button>
          </div>
          <p className="text-sm text-muted-foreground">Data syncs automatically every 5 minutes in the background.</p>
        </SettingsSection>
      )}
    </section>
  );
}
