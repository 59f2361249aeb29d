// The "Stock Items" tab: the item list with its filters, each item's stock per location, and
// the actions that open the stock dialogs. A scanned barcode looks its SKU up.
import { useEffect, useMemo, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { DeactivateDialog } from '@/components/ui/deactivate-dialog';
import { ArrowLeftRight, ChevronDown, ChevronRight, Pencil, ArrowUpDown, Trash2, Upload } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { StockItem, StockItemFilter } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { BARCODE_SCANNED_EVENT } from '@/lib/use-barcode-scanner';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { inventoryApi } from '../api';
import { useDeleteStockItem, useLocationStock, useOpeningStockFlag, useStockItems } from '../hooks/use-stock';
import { EXPIRY_CLASSES, expiryTone, fixed2, stockText } from '../stock-rules';
import { AdjustStockDialog, TransferStockDialog } from './adjust-transfer-dialogs';
import { OpeningStockImportDialog } from './opening-stock-import-dialog';
import { AddStockItemDialog, EditStockItemDialog, type InventoryLookups } from './stock-item-dialogs';
import { StockInDialog, StockOutDialog } from './stock-in-out-dialogs';

type Liquor = 'nonLiquor' | 'any' | 'liquor';
type ItemDialog = 'in' | 'out' | 'adjust' | 'transfer' | 'edit';

function LocationBreakdown({ item }: { item: StockItem }) {
  const rows = useLocationStock(item.id);
  if (rows.isLoading) return <p className="px-4 pb-3 text-sm text-muted-foreground">Loading location breakdown...</p>;
  if (!rows.data?.length) return <p className="px-4 pb-3 text-sm text-muted-foreground">No location stock data. Use Stock In to add stock at specific locations.</p>;
  return (
    <div className="px-4 pb-3">
      <p className="mb-2 text-sm font-medium">Stock by Location:</p>
      <div className="flex flex-wrap gap-2">
        {rows.data.map((row) => (
          <div key={row.id} className={mergeClasses('rounded-md border px-3 py-2 text-sm', row.isLowStock && 'border-orange-400 bg-orange-50 dark:bg-orange-900/20')}>
            <div className="font-medium">{row.locationName ?? 'Unknown'}</div>
            <div>
              {fixed2(row.quantity)} {item.unit}
              {row.isLowStock && <span className="text-orange-600"> (min: {fixed2(row.minimumStock)})</span>}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

function ItemCard({ item, onAction, onDelete }: { item: StockItem; onAction: (d: ItemDialog) => void; onDelete: () => void }) {
  const [open, setOpen] = useState(false);
  const tone = item.expiryDate ? expiryTone(item.expiryDate) : 'plain';
  return (
    <li className={mergeClasses('rounded-lg border bg-card', item.isLowStock && 'border-orange-400')} data-testid="stock-item-card">
      <div className="flex flex-wrap items-center gap-3 p-3">
        <Button variant="ghost" size="icon" className="h-11 w-11" title={open ? 'Hide location breakdown' : 'Show location breakdown'} aria-label={open ? 'Hide location breakdown' : 'Show location breakdown'} onClick={() => setOpen((o) => !o)}>
          {open ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
        </Button>
        <div className="min-w-0 flex-1 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-semibold">{item.name}</span>
            {item.sku && <span className="text-sm text-muted-foreground">#{item.sku}</span>}
            {item.isLowStock && <Badge variant="destructive">Low</Badge>}
          </div>
          <div className="flex flex-wrap gap-x-4 gap-y-1 text-sm text-muted-foreground">
            <span data-testid="stock-total">{item.isLiquor ? stockText(item) : `Total: ${stockText(item)}`}</span>
            <span>
              Min: {fixed2(item.minimumStock)} {item.unit}
            </span>
            <span>
              Cost: {formatCurrency(item.costPerUnit)}/{item.unit}
            </span>
            {item.supplierName && <span>Supplier: {item.supplierName}</span>}
            <span>
              Expiry: <span className={EXPIRY_CLASSES[tone]}>{item.expiryDate ?? '—'}</span>
            </span>
          </div>
        </div>
        <div className="flex flex-wrap gap-1">
          <Button variant="outline" className="h-11 text-green-700" onClick={() => onAction('in')}>
            +In
          </Button>
          <Button variant="outline" className="h-11 text-red-700" onClick={() => onAction('out')}>
            -Out
          </Button>
          <Button variant="ghost" size="icon" className="h-11 w-11" title="Transfer stock" aria-label="Transfer stock" onClick={() => onAction('transfer')}>
            <ArrowLeftRight className="h-4 w-4" />
          </Button>
          <Button variant="ghost" size="icon" className="h-11 w-11" title="Adjust stock" aria-label="Adjust stock" onClick={() => onAction('adjust')}>
            <ArrowUpDown className="h-4 w-4" />
          </Button>
          <Button variant="ghost" size="icon" className="h-11 w-11" title="Edit" aria-label={`Edit ${item.name}`} onClick={() => onAction('edit')}>
            <Pencil className="h-4 w-4" />
          </Button>
          <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" title="Delete" aria-label={`Delete ${item.name}`} onClick={onDelete}>
            <Trash2 className="h-4 w-4" />
          </Button>
        </div>
      </div>
      {open && <LocationBreakdown item={item} />}
    </li>
  );
}

const liquorCondition = (l: Liquor) => (l === 'any' ? {} : { isLiquor: l === 'liquor' });

export function StockItemsTab({ lookups }: { lookups: InventoryLookups }) {
  const [liquor, setLiquor] = useState<Liquor>('nonLiquor');
  const [lowOnly, setLowOnly] = useState(false);
  const [search, setSearch] = useState('');
  const sent = useDebouncedValue(search, 300);
  const base: StockItemFilter = { isActive: true, ...(lowOnly && { lowStockOnly: true }), ...(sent && { search: sent }) };
  const list = useStockItems({ ...base, ...liquorCondition(liquor) });
  // The liquor and non-liquor counts come from the same filter without a liquor condition.
  const all = useStockItems(base);
  const flag = useOpeningStockFlag();
  const [adding, setAdding] = useState(false);
  const [importing, setImporting] = useState(false);
  const [acting, setActing] = useState<{ item: StockItem; dialog: ItemDialog } | null>(null);
  const [deleting, setDeleting] = useState<StockItem | null>(null);
  const remove = useDeleteStockItem();

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'n') {
        e.preventDefault();
        setAdding(true);
      }
    };
    const onScan = (e: Event) => {
      const code = String((e as CustomEvent).detail ?? '');
      if (!code) return;
      inventoryApi.getStockItemBySku(code).then(
        (item) => {
          if (!item) return notify.error(`Unknown SKU: ${code}`);
          setSearch(item.name);
          notify.success(`Found: ${item.name}`);
        },
        (err) => notify.error(`SKU lookup failed: ${errorMessage(err)}`),
      );
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener(BARCODE_SCANNED_EVENT, onScan);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener(BARCODE_SCANNED_EVENT, onScan);
    };
  }, []);

  const items = useMemo(() => list.data ?? [], [list.data]);
  const lowCount = items.filter((i) => i.isLowStock).length;
  const liquorCount = (all.data ?? []).filter((i) => i.isLiquor).length;
  const plainCount = (all.data ?? []).length - liquorCount;

  return (
    <div className="space-y-3 p-4" data-testid="stock-items-tab">
      <div className="flex flex-wrap items-center gap-2">
        <Button variant={lowOnly ? 'default' : 'outline'} className="h-11" aria-pressed={lowOnly} onClick={() => setLowOnly((l) => !l)}>
          Low Stock ({lowCount})
        </Button>
        <Button variant={liquor === 'nonLiquor' ? 'default' : 'outline'} className="h-11" aria-pressed={liquor === 'nonLiquor'} onClick={() => setLiquor((l) => (l === 'nonLiquor' ? 'any' : 'nonLiquor'))}>
          Non-Liquor ({plainCount})
        </Button>
        <Button variant={liquor === 'liquor' ? 'default' : 'outline'} className="h-11" aria-pressed={liquor === 'liquor'} onClick={() => setLiquor((l) => (l === 'liquor' ? 'any' : 'liquor'))}>
          Liquor ({liquorCount})
        </Button>
        <Input className="h-11 max-w-xs" placeholder="Search items..." aria-label="Search items..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <div className="ml-auto flex gap-2">
          {flag.data === false && (
            <Button variant="outline" className="h-11" onClick={() => setImporting(true)}>
              <Upload className="h-4 w-4" /> Import Opening Stock
            </Button>
          )}
          <Button className="h-11" onClick={() => setAdding(true)} title="Ctrl+N">
            Add Item
          </Button>
        </div>
      </div>
      <p className="text-sm text-muted-foreground" data-testid="stock-count">
        {counted(items.length, 'item')}{lowCount > 0 && <span className="text-orange-600"> · {lowCount} low stock</span>}
      </p>
      {list.isLoading ? (
        <p className="text-muted-foreground">Loading stock items...</p>
      ) : list.isError ? (
        <p className="text-destructive">Failed to load stock items: {errorMessage(list.error)}</p>
      ) : items.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">{sent ? `No items matching "${sent}"` : 'No stock items found. Add your first inventory item to get started.'}</p>
      ) : (
        <ul className="space-y-2">
          {items.map((item) => (
            <ItemCard key={item.id} item={item} onAction={(dialog) => setActing({ item, dialog })} onDelete={() => setDeleting(item)} />
          ))}
        </ul>
      )}
      <AddStockItemDialog open={adding} onClose={() => setAdding(false)} lookups={lookups} />
      <OpeningStockImportDialog open={importing} onClose={() => setImporting(false)} />
      {acting?.dialog === 'edit' && <EditStockItemDialog item={acting.item} onClose={() => setActing(null)} lookups={lookups} />}
      {acting?.dialog === 'in' && <StockInDialog item={acting.item} onClose={() => setActing(null)} lookups={lookups} />}
      {acting?.dialog === 'out' && <StockOutDialog item={acting.item} onClose={() => setActing(null)} />}
      {acting?.dialog === 'adjust' && <AdjustStockDialog item={acting.item} onClose={() => setActing(null)} />}
      {acting?.dialog === 'transfer' && <TransferStockDialog item={acting.item} onClose={() => setActing(null)} />}
      <DeactivateDialog
        target={deleting}
        title="Delete Stock Item"
        consequence="This will mark the item as inactive."
        failure="Failed to delete stock item"
        pending={remove.isPending}
        onClose={() => setDeleting(null)}
        deactivate={(id, callbacks) => remove.mutate(id, callbacks)}
      />
    </div>
  );
}
