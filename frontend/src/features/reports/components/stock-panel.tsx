// The Reports panel's Stock tab: which stock report the Print, PDF and Excel buttons make,
// with the item pickers of the overview and the opening balance, and a look at that report.
import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { formatCurrency } from '@/lib/format';
import { reportApi } from '../api';
import type { OpeningBalanceReport, StockItem, StockMovementReport, WastageReport } from '../export/stock-records';
import { failureText } from '../hooks/use-thermal-print';
import type { StockItemType, StockView } from '../report-kinds';
import { SubTabs } from './sub-tabs';

export const STOCK_VIEWS: { id: StockView; label: string }[] = [
  { id: 'overview', label: 'Overview' },
  { id: 'opening-balance', label: 'Opening Balance' },
  { id: 'movements', label: 'Movements' },
  { id: 'wastage', label: 'Wastage' },
  { id: 'inventory', label: 'Full Inventory' },
];

const ITEM_TYPES: { id: StockItemType; label: string }[] = [
  { id: 'all', label: 'All Items' },
  { id: 'liquor', label: 'Liquor' },
  { id: 'non-liquor', label: 'Non-Liquor' },
];

const ofType = (type: StockItemType) => (isLiquor: boolean) => type === 'all' || isLiquor === (type === 'liquor');

function Figures({ rows }: { rows: [string, ReactNode][] }) {
  return (
    <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
      {rows.map(([label, value]) => (
        <div key={label} className="rounded-md border p-3">
          <p className="text-xs text-muted-foreground">{label}</p>
          <p className="text-xl font-semibold tabular-nums">{value}</p>
        </div>
      ))}
    </div>
  );
}

interface StockPanelProps {
  startDate: string;
  endDate: string;
  view: StockView;
  onView: (view: StockView) => void;
  itemType: StockItemType;
  onItemType: (type: StockItemType) => void;
  openingFilter: StockItemType;
  onOpeningFilter: (type: StockItemType) => void;
}

export function StockPanel({ startDate, endDate, view, onView, itemType, onItemType, openingFilter, onOpeningFilter }: StockPanelProps) {
  const report = useQuery({
    queryKey: ['reports', 'stock', view, view === 'overview' || view === 'opening-balance' ? '' : startDate, view === 'overview' || view === 'opening-balance' ? '' : endDate],
    queryFn: async (): Promise<unknown> => {
      if (view === 'overview') return reportApi.getStockItems({ isActive: true });
      if (view === 'opening-balance') return reportApi.getOpeningBalanceReport();
      if (view === 'wastage') return reportApi.getWastageReport(startDate, endDate);
      return reportApi.getStockMovementReport(startDate, endDate);
    },
    staleTime: 60_000,
    retry: false,
  });

  let body: ReactNode = null;
  if (report.isLoading) body = <p className="text-muted-foreground">Loading...</p>;
  else if (report.isError) body = <p className="text-red-600">Failed to load stock report{failureText(report.error) ? `: ${failureText(report.error)}` : ''}</p>;
  else if (report.data) {
    if (view === 'overview') {
      const items = (report.data as StockItem[]).filter((i) => ofType(itemType)(i.isLiquor));
      body = <Figures rows={[['Items', items.length], ['Low Stock', items.filter((i) => i.isLowStock).length], ['Stock Value', formatCurrency(items.reduce((n, i) => n + i.currentStock * i.costPerUnit, 0))]]} />;
    } else if (view === 'opening-balance') {
      const records = (report.data as OpeningBalanceReport).items.filter((i) => ofType(openingFilter)(i.isLiquor));
      body = <Figures rows={[['Records', records.length], ['Total Value', formatCurrency(records.reduce((n, i) => n + i.totalValue, 0))]]} />;
    } else if (view === 'wastage') {
      const w = report.data as WastageReport;
      body = <Figures rows={[['Total Wastage Value', formatCurrency(w.totalWastageValue)], ['Incidents', w.incidentCount], ['Pending Approvals', w.pendingCount]]} />;
    } else {
      const m = report.data as StockMovementReport;
      body = <Figures rows={[['Movements', m.movements.length], ['Total In', m.summary.totalIn], ['Total Out', m.summary.totalOut], ['Net Change', m.summary.netChange]]} />;
    }
  }

  return (
    <div className="space-y-3" data-testid="stock-panel">
      <SubTabs label="Stock report" options={STOCK_VIEWS} value={view} onChange={onView} />
      {view === 'overview' && <SubTabs label="Item type" options={ITEM_TYPES} value={itemType} onChange={onItemType} />}
      {view === 'opening-balance' && <SubTabs label="Opening balance items" options={ITEM_TYPES} value={openingFilter} onChange={onOpeningFilter} />}
      {view === 'inventory' && <p className="text-sm text-muted-foreground">Stock movements, wastage, food cost, low stock and expiry alerts of the range in one file.</p>}
      {body}
    </div>
  );
}
