// The inventory panel as this terminal composes it: the inventory feature's frame with the
// screens of the purchasing, bar and wastage features in its tabs, and the suppliers and
// purchase orders its stock dialogs pick from.
import { barApi, barKeys } from '@/features/bar/api';
import { BarInventoryPanel } from '@/features/bar/components/bar-inventory-panel';
import { BarSyncPanel } from '@/features/bar/components/bar-sync-panel';
import { InventoryManagementSheet, type InventoryTabScreens } from '@/features/inventory/components/inventory-management-sheet';
import { useCreateStockItem, useCreateUnit, useStockItems, useStorageLocations, useUnits } from '@/features/inventory/hooks/use-stock';
import { PurchaseOrdersTab } from '@/features/purchasing/components/purchase-orders-tab';
import { StockAlertsTab } from '@/features/purchasing/components/stock-alerts-tab';
import { SuppliersTab } from '@/features/purchasing/components/suppliers-tab';
import { usePurchaseOrders, useSuppliers } from '@/features/purchasing/hooks/use-purchasing-lists';
import type { WastageBarCalls } from '@/features/wastage/api';
import { FoodWastagePage } from '@/features/wastage/components/food-wastage-page';

interface PanelProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  alertBadge: string | null;
}

// The photo store and today's wastage summary are the bar's; the food wastage page borrows them.
const WASTAGE_BAR_CALLS: WastageBarCalls = {
  saveWastagePhoto: barApi.saveWastagePhoto,
  getWastagePhoto: barApi.getWastagePhoto,
  photoKey: barKeys.wastagePhoto,
  summaryKey: barKeys.dailyWastageSummary,
  getDailyWastageSummary: barApi.getDailyWastageSummary,
};

// Its lists are read only while the panel is open, not for every till that signs in.
export function InventoryPanel(props: PanelProps) {
  return props.open ? <OpenInventoryPanel {...props} /> : null;
}

function OpenInventoryPanel({ open, onOpenChange, alertBadge }: PanelProps) {
  const suppliers = useSuppliers(undefined);
  const orders = usePurchaseOrders();
  const stockItems = useStockItems({ isActive: true });
  const locations = useStorageLocations(true);
  const units = useUnits(true);
  const createItem = useCreateStockItem();
  const createUnit = useCreateUnit();
  const screens: InventoryTabScreens = {
    suppliers: <SuppliersTab />,
    purchaseOrders: (
      <PurchaseOrdersTab
        stock={{
          stockItems: stockItems.data ?? [],
          locations: locations.data ?? [],
          units: (units.data ?? []).map((u) => u.symbol),
          createItem: (input) => createItem.mutateAsync(input),
          createUnit: (input) => createUnit.mutateAsync(input),
        }}
      />
    ),
    alerts: <StockAlertsTab />,
    barSync: <BarSyncPanel />,
    barInventory: <BarInventoryPanel />,
    foodWastage: <FoodWastagePage bar={WASTAGE_BAR_CALLS} stock={{ items: stockItems.data ?? [], locations: locations.data ?? [] }} />,
  };
  return (
    <InventoryManagementSheet
      open={open}
      onOpenChange={onOpenChange}
      screens={screens}
      alertBadge={alertBadge}
      lookups={{ suppliers: (suppliers.data ?? []).filter((s) => s.isActive), purchaseOrders: orders.data ?? [] }}
    />
  );
}
