// Every item mapping of the link, with a search, the four state filters, linking of
// unmapped rows (a stock item that already carries another size cannot be chosen) and
// deletion of a mapping.
import { useMemo, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Trash2 } from '@/components/ui/icons';
import type { BarTransferItemMapping, StockItem } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { barTransferApi } from '../api';
import { errorText, useActiveStockItems, useDropAfter, useItemMappings } from '../bar-sync-queries';
import { BrandNote, linkMapping, SizeNote } from './mapping-parts';

type Filter = 'all' | 'unmapped' | 'pending' | 'synced';

const stateOf = (m: BarTransferItemMapping): Exclude<Filter, 'all'> => (!m.localStockItemId ? 'unmapped' : m.lastSyncedAt ? 'synced' : 'pending');

/** The size each stock item is held to: the trimmed size of the first sized mapping linked to it. */
export function sizesByStockItem(mappings: BarTransferItemMapping[]): Map<string, string> {
  const sizes = new Map<string, string>();
  for (const m of mappings) {
    const size = (m.phpItemSize ?? '').trim();
    if (m.localStockItemId && size && !sizes.has(m.localStockItemId)) sizes.set(m.localStockItemId, size);
  }
  return sizes;
}

export function matchesMappingSearch(m: BarTransferItemMapping, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return [m.phpItemName, m.phpBrandName, m.phpItemBarcode, m.localStockItemName].some((t) => (t ?? '').toLowerCase().includes(q));
}

function StockChoice({ mapping, items, sizes }: { mapping: BarTransferItemMapping; items: StockItem[]; sizes: Map<string, string> }) {
  const dropAfter = useDropAfter();
  const own = (mapping.phpItemSize ?? '').trim();
  return (
    <select
      aria-label={`Stock item for ${mapping.phpItemName ?? mapping.phpItemId}`}
      className="min-h-11 w-56 rounded-md border bg-background px-2 text-sm"
      value=""
      onChange={(e) => e.target.value && void linkMapping(mapping, e.target.value, dropAfter)}
    >
      <option value="">Select stock item...</option>
      {items.map((s) => {
        const held = sizes.get(s.id);
        const refused = held !== undefined && own !== '' && held !== own;
        return (
          <option key={s.id} value={s.id} disabled={refused} title={refused ? `Not permitted - already mapped to size '${held}'` : undefined}>
            {`${refused ? '⚠ ' : ''}${s.name} (${s.unit})`}
          </option>
        );
      })}
    </select>
  );
}

export function AllItemMappingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const mappings = useItemMappings(open);
  const stock = useActiveStockItems();
  const dropAfter = useDropAfter();
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<Filter>('all');
  const [deleting, setDeleting] = useState<BarTransferItemMapping | null>(null);
  const [busy, setBusy] = useState(false);
  const all = mappings.data ?? [];
  const sizes = useMemo(() => sizesByStockItem(all), [all]);
  const counts = { all: all.length, unmapped: 0, pending: 0, synced: 0 };
  for (const m of all) counts[stateOf(m)] += 1;
  const shown = all.filter((m) => (filter === 'all' || stateOf(m) === filter) && matchesMappingSearch(m, search));

  const remove = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await barTransferApi.deleteItemMapping(deleting.id);
      dropAfter('mapping');
      notify.success('Mapping deleted');
      setDeleting(null);
    } catch (e) {
      notify.error('Failed to delete mapping', { description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  const filters: { id: Filter; label: string }[] = [
    { id: 'all', label: `All (${counts.all})` },
    { id: 'unmapped', label: `Unmapped (${counts.unmapped})` },
    { id: 'pending', label: `Pending (${counts.pending})` },
    { id: 'synced', label: `Synced (${counts.synced})` },
  ];

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="flex max-h-[90vh] max-w-3xl flex-col">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            All Item Mappings <Badge variant="secondary">{`${counts.all} total`}</Badge>
          </DialogTitle>
        </DialogHeader>
        <input
          aria-label="Search mappings"
          placeholder="Search mappings..."
          className="min-h-11 rounded-md border bg-background px-3 text-sm"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <div className="flex flex-wrap gap-2">
          {filters.map((f) => (
            <Button key={f.id} size="sm" variant={filter === f.id ? 'default' : 'outline'} aria-pressed={filter === f.id} onClick={() => setFilter(f.id)}>
              {f.label}
            </Button>
          ))}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">
          {mappings.isLoading ? (
            <p className="p-4 text-sm text-muted-foreground">Loading mappings...</p>
          ) : shown.length === 0 ? (
            <p className="p-4 text-center text-sm text-muted-foreground">
              {all.length === 0 ? 'No item mappings found. Run a sync to discover PHP bar items.' : 'No items match your filters.'}
            </p>
          ) : (
            <ul className="flex flex-col gap-2">
              {shown.map((m) => {
                const state = stateOf(m);
                return (
                  <li
                    key={m.id}
                    className={mergeClasses(
                      'flex flex-wrap items-center justify-between gap-2 rounded-md border p-3',
                      state === 'unmapped' && 'border-orange-300 bg-orange-50 dark:bg-orange-950/30',
                      state === 'pending' && 'border-yellow-300 bg-yellow-50 dark:bg-yellow-950/30',
                    )}
                  >
                    <div className="min-w-0">
                      <p className="font-medium">
                        {m.phpItemName ?? `Item #${m.phpItemId}`} <BrandNote brand={m.phpBrandName} name={m.phpItemName} />
                      </p>
                      <SizeNote size={m.phpItemSize} />
                    </div>
                    {m.localStockItemId ? (
                      <div className="flex items-center gap-2">
                        <div className="text-right">
                          <Badge className="bg-green-600 text-white">{m.localStockItemName || 'Mapped'}</Badge>
                          <p className={mergeClasses('text-xs', m.lastSyncedAt ? 'text-muted-foreground' : 'text-yellow-700')}>
                            {m.lastSyncedAt ? `Last: ${formatDateTime(m.lastSyncedAt.replace(' ', 'T'))}` : 'Never synced'}
                          </p>
                        </div>
                        <Button size="sm" variant="ghost" aria-label={`Delete mapping for ${m.phpItemName ?? m.phpItemId}`} onClick={() => setDeleting(m)}>
                          <Trash2 className="h-4 w-4" />
                        </Button>
                      </div>
                    ) : (
                      <StockChoice mapping={m} items={stock.data ?? []} sizes={sizes} />
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <p className="text-sm text-muted-foreground">{`${shown.length} of ${counts.all} mappings shown`}</p>
        <ConfirmDialog
          open={deleting !== null}
          onOpenChange={(next) => !next && setDeleting(null)}
          onConfirm={() => void remove()}
          title="Delete Item Mapping"
          description={`Are you sure you want to delete the mapping for "${deleting?.phpItemName ?? ''}"? Future syncs will not process this item until it's mapped again.`}
          confirmText="Delete"
          variant="destructive"
          loading={busy}
          loadingText="Delete"
        />
      </DialogContent>
    </Dialog>
  );
}
