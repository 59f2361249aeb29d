// The Bar Sync tab of the inventory sheet: the link's settings with its connection test and
// the first-sync choice, the items waiting for a mapping or a sync (with stock items made
// from them), and the sync itself with its last result and recent history.
import { Fragment, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { ChevronDown, ChevronRight, RefreshCw } from '@/components/ui/icons';
import { UnreadableKeyNotice } from '@/components/ui/unreadable-key-notice';
import type { BarTransferItemMapping, BarTransferSummary, BarTransferSyncResult } from '@/lib/bindings';
import { counted, formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { barTransferApi } from '../api';
import { errorText, useActiveLocations, useActiveStockItems, useBarTransferConfig, useDropAfter, usePendingMappings, useSyncLogs } from '../bar-sync-queries';
import { AllItemMappingsDialog } from './all-item-mappings-dialog';
import { HistoricalTransfersDialog } from './historical-transfers-dialog';
import { BrandNote, linkMapping, SizeNote } from './mapping-parts';
import { SyncItemsTable } from './sync-items-table';

const fieldClass = 'min-h-11 w-full rounded-md border bg-background px-3 text-sm';
const storedTime = (t: string) => formatDateTime(t.replace(' ', 'T'));

type TestStatus = { state: 'idle' | 'testing' | 'success' | 'error'; text: string };

function ConnectionCard({ onSummary, location, onLocation }: { onSummary: (s: BarTransferSummary) => void; location: string | undefined; onLocation: (id: string | undefined) => void }) {
  const config = useBarTransferConfig();
  const locations = useActiveLocations();
  const dropAfter = useDropAfter();
  const [open, setOpen] = useState(false);
  const [url, setUrl] = useState<string | undefined>(undefined);
  const [key, setKey] = useState('');
  const [saving, setSaving] = useState(false);
  const [test, setTest] = useState<TestStatus>({ state: 'idle', text: '' });
  const stored = config.data;
  const shownUrl = url ?? stored?.apiUrl ?? '';
  const shownLocation = location ?? stored?.barLocationId ?? 'loc_bar';
  const edited = url !== undefined || key.trim() !== '' || location !== undefined;
  const keyUnreadable = stored?.hasApiKey === true && stored.apiKeyUnreadable === true;

  const save = async () => {
    setSaving(true);
    try {
      const input: { apiUrl?: string; apiKey?: string; barLocationId?: string } = {};
      if (shownUrl.trim()) input.apiUrl = shownUrl.trim();
      if (key.trim()) input.apiKey = key.trim();
      if (shownLocation) input.barLocationId = shownLocation;
      await barTransferApi.updateConfig(input);
      dropAfter('config');
      notify.success('Configuration saved');
      setUrl(undefined);
      setKey('');
      onLocation(undefined);
    } catch (e) {
      notify.error('Failed to save configuration', { description: errorText(e) });
    } finally {
      setSaving(false);
    }
  };

  const runTest = async () => {
    setTest({ state: 'testing', text: '' });
    try {
      const text = await barTransferApi.testConnection();
      setTest({ state: 'success', text });
      notify.success('Connection successful');
      if (stored && stored.lastSyncedTransferId === 0) {
        try {
          const summary = await barTransferApi.getSummary();
          if (summary.totalTransfers > 0) onSummary(summary);
        } catch {
          // A summary that fails only means no first-sync choice is offered.
        }
      }
    } catch (e) {
      const text = typeof e === 'string' ? 'Connection failed' : errorText(e);
      setTest({ state: 'error', text });
      notify.error('Connection failed', { description: errorText(e) });
    }
  };

  return (
    <Card>
      <CardHeader>
        <button type="button" className="flex min-h-11 w-full items-center justify-between text-left" aria-expanded={open} onClick={() => setOpen(!open)}>
          <CardTitle>Connection Configuration</CardTitle>
          {open ? <ChevronDown aria-hidden className="h-5 w-5" /> : <ChevronRight aria-hidden className="h-5 w-5" />}
        </button>
        {/* Said with the card closed too: the sync cannot run until the key is typed again. */}
        {keyUnreadable && <UnreadableKeyNotice what="warehouse API key" />}
      </CardHeader>
      {open && (
        <CardContent className="flex flex-col gap-4">
          {config.isLoading ? (
            <p className="text-sm text-muted-foreground">Loading configuration...</p>
          ) : (
            <>
              <label className="flex flex-col gap-1 text-sm font-medium">
                API URL
                <input className={fieldClass} placeholder="https://warehouse.example.com/api/bar_transfers.php" value={shownUrl} onChange={(e) => setUrl(e.target.value)} />
              </label>
              <label className="flex flex-col gap-1 text-sm font-medium">
                <span>
                  API Key{' '}
                  {keyUnreadable ? (
                    <span className="text-amber-700 dark:text-amber-300">(cannot be read here — enter it again)</span>
                  ) : (
                    stored?.hasApiKey && <span className="text-green-700">(configured)</span>
                  )}
                </span>
                <input type="password" autoComplete="off" className={fieldClass} placeholder={stored?.hasApiKey && !keyUnreadable ? '--------' : 'Enter API key'} value={key} onChange={(e) => setKey(e.target.value)} />
              </label>
              <label className="flex flex-col gap-1 text-sm font-medium">
                Bar Storage Location
                <select className={fieldClass} value={shownLocation} onChange={(e) => onLocation(e.target.value)}>
                  {!(locations.data ?? []).some((l) => l.id === shownLocation) && <option value={shownLocation}>Select location</option>}
                  {(locations.data ?? []).map((l) => (
                    <option key={l.id} value={l.id}>
                      {l.name}
                    </option>
                  ))}
                </select>
                <span className="text-xs font-normal text-muted-foreground">Stock from bar transfers will be added to this location.</span>
              </label>
              <div className="flex flex-wrap items-center gap-3">
                <Button variant="outline" size="lg" disabled={test.state === 'testing' || shownUrl.trim() === ''} onClick={() => void runTest()}>
                  {test.state === 'testing' ? 'Testing...' : 'Test Connection'}
                </Button>
                <Button size="lg" disabled={saving || !edited} onClick={() => void save()}>
                  {saving ? 'Saving...' : 'Save Configuration'}
                </Button>
                {(test.state === 'success' || test.state === 'error') && (
                  <span role="status" className={mergeClasses('text-sm', test.state === 'success' ? 'text-green-700' : 'text-red-700')}>
                    {test.text}
                  </span>
                )}
              </div>
              {stored?.lastSyncAt && <p className="text-sm text-muted-foreground">{`Last synced: ${storedTime(stored.lastSyncAt)} (Transfer ID: ${stored.lastSyncedTransferId})`}</p>}
            </>
          )}
        </CardContent>
      )}
    </Card>
  );
}

function PendingCard({ locationId }: { locationId: string }) {
  const pending = usePendingMappings();
  const stock = useActiveStockItems();
  const dropAfter = useDropAfter();
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [names, setNames] = useState<Record<string, string>>({});
  const [creating, setCreating] = useState(false);
  const [showAll, setShowAll] = useState(false);
  const rows = pending.data ?? [];
  const unmapped = rows.filter((m) => !m.localStockItemId);
  const awaiting = rows.filter((m) => m.localStockItemId && !m.lastSyncedAt);
  const allSelected = unmapped.length > 0 && unmapped.every((m) => selected.has(m.id));
  const nameOf = (m: BarTransferItemMapping) => names[m.id] ?? m.phpItemName ?? '';

  const toggle = (id: string) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelected(next);
  };

  const create = async () => {
    const chosen = unmapped.filter((m) => selected.has(m.id));
    if (chosen.length === 0) {
      notify.error('No items selected');
      return;
    }
    const items = chosen.map((m) => ({ mappingId: m.id, editedName: nameOf(m).trim() }));
    if (items.some((i) => i.editedName === '')) {
      notify.error('All selected items must have a name');
      return;
    }
    setCreating(true);
    try {
      const result = await barTransferApi.createStockItemsFromBarMappings({ items, unit: 'bottles', locationId });
      dropAfter('stockItems');
      if (result.created.length > 0) notify.success(`Created ${result.created.length} stock items`, { description: 'Items are now mapped and will be processed in next sync' });
      if (result.skipped.length > 0) {
        const reasons = [...new Set(result.skipped.map((s) => s.reason))];
        notify.warning(`${counted(result.skipped.length, 'item')} skipped`, { description: reasons.join('; ') });
      }
      if (result.created.length === 0 && result.skipped.length === 0) notify.info('No items to process');
      setSelected(new Set());
      const kept = { ...names };
      for (const c of result.created) delete kept[c.id];
      setNames(kept);
    } catch (e) {
      notify.error('Failed to create stock items', { description: errorText(e) });
    } finally {
      setCreating(false);
    }
  };

  return (
    <Card>
      <CardHeader className="flex flex-row flex-wrap items-center justify-between gap-2">
        <CardTitle className="flex items-center gap-2">
          Pending Sync {rows.length > 0 && <Badge variant="secondary">{counted(rows.length, 'item')}</Badge>}
        </CardTitle>
        <Button variant="outline" onClick={() => setShowAll(true)}>
          View All Mappings
        </Button>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {pending.isLoading ? (
          <p className="text-sm text-muted-foreground">Loading pending items...</p>
        ) : rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">All items are mapped and synced. Run a sync to check for new transfers.</p>
        ) : (
          <>
            {unmapped.length > 0 && (
              <section aria-label="Unmapped" className="flex flex-col gap-2">
                <div className="flex flex-wrap items-center justify-between gap-2">
                  <h3 className="font-medium">{`Unmapped (${unmapped.length})`}</h3>
                  <div className="flex gap-2">
                    <Button variant="outline" size="sm" onClick={() => setSelected(allSelected ? new Set() : new Set(unmapped.map((m) => m.id)))}>
                      {allSelected ? 'Deselect All' : 'Select All'}
                    </Button>
                    <Button size="sm" disabled={creating || selected.size === 0} onClick={() => void create()}>
                      {creating ? 'Creating...' : `Create Selected (${unmapped.filter((m) => selected.has(m.id)).length})`}
                    </Button>
                  </div>
                </div>
                <p className="text-xs text-muted-foreground">Edit names as needed, select items, then click "Create Selected" to create stock items.</p>
                {unmapped.map((m) => (
                  <div key={m.id} className="flex flex-wrap items-center gap-3 rounded-md border border-orange-300 bg-orange-50 p-3 dark:bg-orange-950/30">
                    <input type="checkbox" className="h-5 w-5" aria-label={`Select ${m.phpItemName ?? m.phpItemId}`} checked={selected.has(m.id)} onChange={() => toggle(m.id)} />
                    <div className="min-w-0 flex-1">
                      <input
                        className={fieldClass}
                        aria-label={`Name for ${m.phpItemName ?? m.phpItemId}`}
                        placeholder="Enter stock item name"
                        value={nameOf(m)}
                        onChange={(e) => setNames({ ...names, [m.id]: e.target.value })}
                      />
                      <p className="text-xs">
                        <BrandNote brand={m.phpBrandName} name={m.phpItemName} />
                      </p>
                      <SizeNote size={m.phpItemSize} />
                    </div>
                    <select
                      aria-label={`Or select a stock item for ${m.phpItemName ?? m.phpItemId}`}
                      className="min-h-11 w-48 rounded-md border bg-background px-2 text-sm"
                      value=""
                      onChange={(e) => e.target.value && void linkMapping(m, e.target.value, dropAfter)}
                    >
                      <option value="">Or select...</option>
                      {(stock.data ?? []).map((s) => (
                        <option key={s.id} value={s.id}>{`${s.name} (${s.unit})`}</option>
                      ))}
                    </select>
                  </div>
                ))}
              </section>
            )}
            {awaiting.length > 0 && (
              <section aria-label="Awaiting Sync" className="flex flex-col gap-2">
                <h3 className="font-medium">{`Awaiting Sync (${awaiting.length})`}</h3>
                <p className="text-xs text-muted-foreground">These items are mapped but have not been synced yet. Click "Sync Now" to process them.</p>
                {awaiting.map((m) => (
                  <div key={m.id} className="flex flex-wrap items-center justify-between gap-2 rounded-md border border-yellow-300 bg-yellow-50 p-3 dark:bg-yellow-950/30">
                    <div>
                      <p className="font-medium">
                        {m.phpItemName ?? `Item #${m.phpItemId}`} <BrandNote brand={m.phpBrandName} name={m.phpItemName} />
                      </p>
                      <SizeNote size={m.phpItemSize} />
                    </div>
                    <Badge className="bg-green-600 text-white">{m.localStockItemName || 'Mapped'}</Badge>
                  </div>
                ))}
              </section>
            )}
          </>
        )}
      </CardContent>
      <AllItemMappingsDialog open={showAll} onOpenChange={setShowAll} />
    </Card>
  );
}

function LastResult({ result }: { result: BarTransferSyncResult }) {
  const more = result.unmappedItems.length - 5;
  return (
    <section aria-label="Last Sync Result" className="flex flex-col gap-2 rounded-md border p-3">
      <h3 className="font-medium">Last Sync Result</h3>
      <dl className="grid grid-cols-2 gap-2 text-sm sm:grid-cols-4">
        {[
          ['Transfers', result.transfersProcessed],
          ['Items Processed', result.itemsProcessed],
          ['Items Skipped', result.itemsSkipped],
          ['Unmapped', result.unmappedItems.length],
        ].map(([label, value]) => (
          <div key={label}>
            <dt className="text-muted-foreground">{label}</dt>
            <dd className="text-lg font-semibold">{value}</dd>
          </div>
        ))}
      </dl>
      {result.errors.length > 0 && (
        <div className="text-sm text-red-700">
          <p className="font-medium">Errors:</p>
          {result.errors.map((e, i) => (
            <p key={i}>{e}</p>
          ))}
        </div>
      )}
      {result.unmappedItems.length > 0 && (
        <div className="text-sm">
          <p className="font-medium">New Unmapped Items (see Pending Sync above):</p>
          {result.unmappedItems.slice(0, 5).map((u) => (
            <p key={u.phpItemId}>
              {u.itemName}
              {u.brandName && u.brandName.toLowerCase() !== u.itemName.toLowerCase() ? ` (${u.brandName})` : ''}
              {u.itemSize ? ` — ${u.itemSize} ml` : ''}
            </p>
          ))}
          {more > 0 && <p>{`... and ${more} more`}</p>}
        </div>
      )}
    </section>
  );
}

function SyncCard() {
  const config = useBarTransferConfig();
  const history = useSyncLogs(5);
  const dropAfter = useDropAfter();
  const [syncing, setSyncing] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [last, setLast] = useState<BarTransferSyncResult | null>(null);
  const [open, setOpen] = useState<number | null>(null);
  const configured = Boolean(config.data?.apiUrl) && Boolean(config.data?.hasApiKey);
  const logs = history.data ?? [];
  const failed = logs.filter((l) => l.status === 'failed').length;

  const sync = async () => {
    setLast(null);
    setSyncing(true);
    try {
      const result = await barTransferApi.sync();
      dropAfter('sync');
      setLast(result);
      if (result.errors.length > 0) notify.warning('Sync completed with errors', { description: `${result.transfersProcessed} transfers, ${result.errors.length} errors` });
      else if (result.transfersProcessed === 0) notify.info('No new transfers to sync');
      else notify.success('Sync completed', { description: `${counted(result.transfersProcessed, 'transfer')}, ${counted(result.itemsProcessed, 'item')} processed` });
    } catch (e) {
      notify.error('Sync failed', { description: errorText(e) });
    } finally {
      setSyncing(false);
    }
  };

  const reset = async () => {
    setResetting(true);
    try {
      const cursor = await barTransferApi.resetSyncCursor();
      dropAfter('reset');
      notify.success('Sync cursor reset', { description: `Cursor set to ${cursor}. Click "Sync Now" to retry failed transfers.` });
    } catch (e) {
      notify.error('Failed to reset cursor', { description: errorText(e) });
    } finally {
      setResetting(false);
    }
  };

  return (
    <Card>
      <CardHeader className="flex flex-row flex-wrap items-center justify-between gap-2">
        <CardTitle>Sync Bar Transfers</CardTitle>
        <div className="flex gap-2">
          {failed > 0 && (
            <Button variant="outline" disabled={resetting || syncing} onClick={() => void reset()}>
              {resetting ? 'Resetting...' : `Retry Failed (${failed})`}
            </Button>
          )}
          <Button disabled={syncing || !configured} onClick={() => void sync()}>
            <RefreshCw aria-hidden className={mergeClasses('h-4 w-4', syncing && 'animate-spin')} />
            {syncing ? 'Syncing...' : 'Sync Now'}
          </Button>
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {!configured && <p className="text-sm text-muted-foreground">Configure API URL and API key above before syncing.</p>}
        {last && <LastResult result={last} />}
        <section aria-label="Sync History" className="flex flex-col gap-2">
          <div className="flex items-baseline gap-2">
            <h3 className="font-medium">Sync History</h3>
            <span className="text-xs text-muted-foreground">Click to view items</span>
          </div>
          {history.isLoading ? (
            <p className="text-sm text-muted-foreground">Loading history...</p>
          ) : logs.length === 0 ? (
            <p className="text-sm text-muted-foreground">No sync history yet.</p>
          ) : (
            logs.map((log) => {
              const opens = log.itemsProcessed > 0;
              const isOpen = open === log.phpTransferId;
              const ok = log.status === 'completed';
              return (
                <Fragment key={log.id}>
                  <button
                    type="button"
                    disabled={!opens}
                    aria-expanded={opens ? isOpen : undefined}
                    onClick={() => setOpen(isOpen ? null : log.phpTransferId)}
                    className={mergeClasses('flex min-h-11 w-full items-center gap-3 rounded-md border px-3 text-left text-sm disabled:cursor-default', !ok && 'bg-red-50 dark:bg-red-950/30')}
                  >
                    <span aria-hidden className={ok ? 'text-green-700' : 'text-red-700'}>
                      {ok ? '✓' : '✗'}
                    </span>
                    <span className="font-medium">{`Transfer #${log.phpTransferId}`}</span>
                    <span className="text-muted-foreground">{`${log.itemsProcessed} processed, ${log.itemsSkipped} skipped`}</span>
                    <span className="ml-auto text-muted-foreground">{storedTime(log.syncedAt)}</span>
                  </button>
                  {isOpen && <SyncItemsTable phpTransferId={log.phpTransferId} headers="panel" />}
                </Fragment>
              );
            })
          )}
        </section>
      </CardContent>
    </Card>
  );
}

export function BarSyncPanel() {
  const config = useBarTransferConfig();
  const [summary, setSummary] = useState<BarTransferSummary | null>(null);
  const [location, setLocation] = useState<string | undefined>(undefined);
  const locationId = location ?? config.data?.barLocationId ?? 'loc_bar';
  return (
    <div className="flex flex-col gap-4">
      <ConnectionCard onSummary={setSummary} location={location} onLocation={setLocation} />
      <HistoricalTransfersDialog summary={summary} onClose={() => setSummary(null)} />
      <PendingCard locationId={locationId} />
      <SyncCard />
    </div>
  );
}
