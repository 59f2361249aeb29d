// The Stock tab's overview: every stock item and every open alert at a glance, with the
// items searchable and narrowed by type and status. Read-only: the stock screens change them.
import { useState, type ReactNode } from 'react';
import { Badge } from '@/components/ui/badge';
import { Input } from '@/components/ui/input';
import type { StockAlert, StockItem } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { codeLabel, formatQuantity } from '@/lib/stock-text';
import { mergeClasses } from '@/lib/utils';
import { INVENTORY_OVERVIEW_FRESH_MS, reportApi, reportKeys } from '../api';
import { firstOf, openBottlesText, overviewItems, stockValue, type OverviewStatus } from '../inventory-report-rules';
import type { StockItemType } from '../report-kinds';
import { CardGrid, DataTable, FilterSelect, ReportCard, SummaryCard, useInventoryReport, ViewError, ViewSpinner } from './report-view-parts';

const ITEM_TYPES: { value: StockItemType; label: string }[] = [
  { value: 'all', label: 'All Items' },
  { value: 'non-liquor', label: 'Non-Liquor' },
  { value: 'liquor', label: 'Liquor' },
];

const STATUSES: { value: OverviewStatus; label: string }[] = [
  { value: 'all', label: 'All Status' },
  { value: 'low', label: 'Low Stock' },
  { value: 'healthy', label: 'Healthy' },
];

const LOW_SHOWN = 10;
const ALERTS_SHOWN = 5;

const StatusBadge = ({ low }: { low: boolean }) => (low ? <Badge variant="destructive">Low</Badge> : <Badge variant="secondary">OK</Badge>);
const lowFigure = (low: boolean, text: string) => <span className={mergeClasses(low && 'font-medium text-red-600')}>{text}</span>;

function ItemTables({ items }: { items: StockItem[] }) {
  if (items.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">No items match your search</p>;
  const plain = items.filter((i) => !i.isLiquor);
  const liquor = items.filter((i) => i.isLiquor);
  const money = (i: StockItem) => [formatCurrency(i.costPerUnit), formatCurrency(stockValue(i)), i.supplierName || '-', <StatusBadge key="status" low={i.isLowStock} />];
  return (
    <div className="space-y-4">
      {plain.length > 0 && (
        <section className="space-y-1" aria-label="Non-Liquor Items">
          <h4 className="text-sm font-semibold">Non-Liquor Items ({plain.length})</h4>
          <div className="overflow-x-auto">
            <DataTable
              label="Non-Liquor Items"
              columns={['Name', 'SKU', 'Unit', { head: 'Current Stock', numeric: true }, { head: 'Min Stock', numeric: true }, { head: 'Cost/Unit', numeric: true }, { head: 'Stock Value', numeric: true }, 'Supplier', 'Status']}
              rows={plain.map((i) => [i.name, i.sku || '-', i.unit, lowFigure(i.isLowStock, formatQuantity(i.currentStock)), formatQuantity(i.minimumStock), ...money(i)])}
              empty=""
            />
          </div>
        </section>
      )}
      {liquor.length > 0 && (
        <section className="space-y-1" aria-label="Liquor Items">
          <h4 className="text-sm font-semibold">Liquor Items ({liquor.length})</h4>
          <div className="overflow-x-auto">
            <DataTable
              label="Liquor Items"
              columns={['Name', 'SKU', { head: 'Sealed', numeric: true }, { head: 'Open (ml)', numeric: true }, { head: 'Bottle Size', numeric: true }, { head: 'Cost/Unit', numeric: true }, { head: 'Stock Value', numeric: true }, 'Supplier', 'Status']}
              rows={liquor.map((i) => [
                i.name,
                i.sku || '-',
                lowFigure(i.isLowStock, String(i.currentSealedBottles ?? 0)),
                openBottlesText(i),
                i.bottleSizeMl ? `${i.bottleSizeMl}ml` : '-',
                ...money(i),
              ])}
              empty=""
            />
          </div>
        </section>
      )}
    </div>
  );
}

/** The first few of a list, then how many more there are: a card's glance, not the whole list. */
function ShortList<T>({ list, shown, empty, noun, row }: { list: T[]; shown: number; empty: string; noun: string; row: (entry: T) => ReactNode }) {
  if (list.length === 0) return <p className="py-4 text-center text-sm text-muted-foreground">{empty}</p>;
  const { first, more } = firstOf(list, shown);
  return (
    <ul className="space-y-2">
      {first.map(row)}
      {more > 0 && (
        <li className="text-sm text-muted-foreground">
          And {more} more {noun}...
        </li>
      )}
    </ul>
  );
}

const lowItemRow = (i: StockItem) => (
  <li key={i.id} className="flex items-center justify-between gap-2 rounded-md border border-orange-300 bg-orange-50 p-2 text-sm dark:bg-orange-900/20" data-testid="overview-low-item">
    <span className="min-w-0">
      <span className="font-medium">{i.name}</span>
      {i.sku && <span className="text-muted-foreground"> ({i.sku})</span>}
    </span>
    <span className="flex shrink-0 items-center gap-2 tabular-nums">
      {formatQuantity(i.currentStock)} / {formatQuantity(i.minimumStock)} {i.unit}
      <Badge variant="destructive">Low</Badge>
    </span>
  </li>
);

const alertRow = (a: StockAlert) => (
  <li key={a.id} className="flex items-start justify-between gap-2 rounded-md border p-2 text-sm" data-testid="overview-alert">
    <span className="min-w-0">
      <span className="block font-medium">{a.stockItemName ?? 'Unknown Item'}</span>
      <span className="block text-muted-foreground">{a.message}</span>
    </span>
    <Badge variant="outline" className="shrink-0">
      {codeLabel(a.alertType)}
    </Badge>
  </li>
);

/** The item type is the Reports panel's, so the thermal print follows what is chosen here. */
export function InventoryOverview({ itemType, onItemType }: { itemType: StockItemType; onItemType: (type: StockItemType) => void }) {
  // The items in use (a deleted item is kept only as inactive, and is no longer stock to
  // count, value or reorder; the saved file and the print leave it out too), and the
  // alerts nobody has read or resolved yet.
  const items = useInventoryReport(reportKeys.stockItems, () => reportApi.getStockItems({ isActive: true }), undefined, INVENTORY_OVERVIEW_FRESH_MS);
  const alerts = useInventoryReport(reportKeys.activeAlerts, () => reportApi.getStockAlerts(false, false), undefined, INVENTORY_OVERVIEW_FRESH_MS);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<OverviewStatus>('all');
  let body: ReactNode;
  if (items.isLoading || alerts.isLoading) body = <ViewSpinner label="Loading inventory overview" />;
  else if (items.isError) body = <ViewError error={items.error} />;
  else if (alerts.isError) body = <ViewError error={alerts.error} />;
  else {
    const all = items.data ?? [];
    const open = alerts.data ?? [];
    const shown = overviewItems(all, search, itemType, status);
    body = (
      <>
        <CardGrid columns={4}>
          <SummaryCard title="Total Items" value={all.length} subtitle="In inventory" />
          <SummaryCard title="Low Stock" value={all.filter((i) => i.isLowStock).length} subtitle="Need attention" className="text-orange-700 dark:text-orange-300" />
          <SummaryCard title="Active Alerts" value={open.length} subtitle="Unresolved" />
          <SummaryCard title="Stock Value" value={formatCurrency(all.reduce((sum, i) => sum + stockValue(i), 0))} subtitle="Total inventory value" />
        </CardGrid>
        <ReportCard title={`All Inventory Items (${shown.length})`} label="All Inventory Items">
          <div className="mb-3 flex flex-wrap gap-2">
            <Input className="h-11 w-full max-w-xs" placeholder="Search name, SKU, supplier..." aria-label="Search name, SKU, supplier..." value={search} onChange={(e) => setSearch(e.target.value)} />
            <FilterSelect label="Item type" value={itemType} options={ITEM_TYPES} onChange={onItemType} />
            <FilterSelect label="Status" value={status} options={STATUSES} onChange={setStatus} />
          </div>
          <ItemTables items={shown} />
        </ReportCard>
        <div className="grid gap-3 md:grid-cols-2">
          <ReportCard title="Low Stock Items">
            <ShortList list={all.filter((i) => i.isLowStock)} shown={LOW_SHOWN} empty="No low stock items" noun="items" row={lowItemRow} />
          </ReportCard>
          <ReportCard title="Active Alerts">
            <ShortList list={open} shown={ALERTS_SHOWN} empty="No active alerts" noun="alerts" row={alertRow} />
          </ReportCard>
        </div>
      </>
    );
  }
  return (
    <div className="space-y-4" data-testid="stock-overview">
      {body}
    </div>
  );
}
