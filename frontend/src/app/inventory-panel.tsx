// The inventory panel as this terminal composes it: the inventory feature's frame with the
// screens of the purchasing, bar and wastage features in its tabs.
import { InventoryManagementSheet, type InventoryTabScreens } from '@/features/inventory/components/inventory-management-sheet';

export function InventoryPanel({ open, onOpenChange, alertBadge }: { open: boolean; onOpenChange: (open: boolean) => void; alertBadge: string | null }) {
  const screens: InventoryTabScreens = {};
  return <InventoryManagementSheet open={open} onOpenChange={onOpenChange} screens={screens} alertBadge={alertBadge} />;
}
