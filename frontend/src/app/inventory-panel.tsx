// The inventory panel as this terminal composes it: the inventory feature's frame with the
// screens of the purchasing, bar and wastage features in its tabs, and the suppliers and
// purchase orders its stock dialogs pick from.
import { InventoryManagementSheet, type InventoryTabScreens } from '@/features/inventory/components/inventory-management-sheet';
import { StockAlertsTab } from '@/features/purchasing/components/stock-alerts-tab';
import { SuppliersTab } from '@/features/purchasing/components/suppliers-tab';
import { usePurchaseOrders, useSuppliers } from '@/features/purchasing/hooks/use-purchasing-lists';

export function InventoryPanel({ open, onOpenChange, alertBadge }: { open: boolean; onOpenChange: (open: boolean) => void; alertBadge: string | null }) {
  const suppliers = useSuppliers(undefined, open);
  const orders = usePurchaseOrders(undefined, undefined, open);
  const screens: InventoryTabScreens = { suppliers: <SuppliersTab />, alerts: <StockAlertsTab /> };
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
