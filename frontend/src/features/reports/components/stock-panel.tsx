// The Reports panel's Stock tab: its sub-tabs, each one inventory report view. The panel's
// sub-tab and item filters are held by the Reports panel, so they outlive a change of tab.
import type { ReactNode } from 'react';
import { formatCurrency } from '@/lib/format';
import { reportApi, reportKeys } from '../api';
import { stockValue } from '../inventory-report-rules';
import type { StockItemType, StockView } from '../report-kinds';
import { FoodCostView, SupplierPerformanceView } from './food-cost-views';
import { FullInventoryView } from './full-inventory-view';
import { AlertsView, MovementsView, OpeningBalanceView } from './inventory-stock-views';
import { CardGrid, SummaryCard, useInventoryReport, ViewError, ViewSpinner } from './report-view-parts';
import { SubTabs } from './sub-tabs';
import { WastageView } from './wastage-report-views';

export const STOCK_VIEWS: { id: StockView; label: string }[] = [
  { id: 'overview', label: 'Overview' },
  { id: 'movements', label: 'Movements' },
  { id: 'opening-balance', label: 'Opening Balance' },
  { id: 'wastage', label: 'Wastage' },
  { id: 'food-cost', label: 'Food Cost' },
  { id: 'alerts', label: 'Alerts' },
  { id: 'supplier-performance', label: 'Supplier Performance' },
  { id: 'inventory', label: 'Full Inventory' },
];

const ITEM_TYPES: { id: StockItemType; label: string }[] = [
  { id: 'all', label: 'All Items' },
  { id: 'liquor', label: 'Liquor' },
  { id: 'non-liquor', label: 'Non-Liquor' },
];

/** The stock items at a glance; the stock items screens own the full list. */
function StockOverview({ itemType, onItemType }: { itemType: StockItemType; onItemType: (type: StockItemType) => void }) {
  const report = useInventoryReport(reportKeys.stockItems, () => reportApi.getStockItems({ isActive: true }));
  let body: ReactNode = null;
  if (report.isLoading) body = <ViewSpinner label="Loading stock items" />;
  else if (report.isError) body = <ViewError error={report.error} />;
  else if (report.data) {
    const items = report.data.filter((i) => itemType === 'all' || i.isLiquor === (itemType === 'liquor'));
    body = (
      <CardGrid columns={3}>
        <SummaryCard title="Items" value={items.length} />
        <SummaryCard title="Low Stock" value={items.filter((i) => i.isLowStock).length} />
        <SummaryCard title="Stock Value" value={formatCurrency(items.reduce((n, i) => n + stockValue(i), 0))} />
      </CardGrid>
    );
  }
  return (
    <div className="space-y-3" data-testid="stock-overview">
      <SubTabs label="Item type" options={ITEM_TYPES} value={itemType} onChange={onItemType} />
      {body}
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
  const range = { startDate, endDate };
  return (
    <div className="space-y-3" data-testid="stock-panel">
      <SubTabs label="Stock report" options={STOCK_VIEWS} value={view} onChange={onView} />
      {view === 'overview' && <StockOverview itemType={itemType} onItemType={onItemType} />}
      {view === 'movements' && <MovementsView {...range} />}
      {view === 'opening-balance' && <OpeningBalanceView itemType={openingFilter} onItemType={onOpeningFilter} />}
      {view === 'wastage' && <WastageView {...range} />}
      {view === 'food-cost' && <FoodCostView {...range} />}
      {view === 'alerts' && <AlertsView />}
      {view === 'supplier-performance' && <SupplierPerformanceView {...range} />}
      {view === 'inventory' && <FullInventoryView {...range} />}
    </div>
  );
}
