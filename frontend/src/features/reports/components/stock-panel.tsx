// The Reports panel's Stock tab: its sub-tabs, each one inventory report view. The panel's
// sub-tab and item filters are held by the Reports panel, so they outlive a change of tab.
import type { FoodCostChoice, StockItemType, StockView } from '../report-kinds';
import { FoodCostView, SupplierPerformanceView } from './food-cost-views';
import { FullInventoryView } from './full-inventory-view';
import { InventoryOverview } from './inventory-overview';
import { AlertsView, MovementsView, OpeningBalanceView } from './inventory-stock-views';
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

interface StockPanelProps {
  startDate: string;
  endDate: string;
  view: StockView;
  onView: (view: StockView) => void;
  itemType: StockItemType;
  onItemType: (type: StockItemType) => void;
  openingFilter: StockItemType;
  onOpeningFilter: (type: StockItemType) => void;
  foodCost: FoodCostChoice;
  onFoodCost: (choice: FoodCostChoice) => void;
}

export function StockPanel({ startDate, endDate, view, onView, itemType, onItemType, openingFilter, onOpeningFilter, foodCost, onFoodCost }: StockPanelProps) {
  const range = { startDate, endDate };
  return (
    <div className="space-y-3" data-testid="stock-panel">
      <SubTabs label="Stock report" options={STOCK_VIEWS} value={view} onChange={onView} />
      {view === 'overview' && <InventoryOverview itemType={itemType} onItemType={onItemType} />}
      {view === 'movements' && <MovementsView {...range} />}
      {view === 'opening-balance' && <OpeningBalanceView itemType={openingFilter} onItemType={onOpeningFilter} />}
      {view === 'wastage' && <WastageView {...range} />}
      {view === 'food-cost' && <FoodCostView {...range} choice={foodCost} onChoice={onFoodCost} />}
      {view === 'alerts' && <AlertsView />}
      {view === 'supplier-performance' && <SupplierPerformanceView {...range} />}
      {view === 'inventory' && <FullInventoryView {...range} />}
    </div>
  );
}
