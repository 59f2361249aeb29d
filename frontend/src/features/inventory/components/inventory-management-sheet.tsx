// The back office's one side panel: stock, suppliers, purchase orders, alerts, locations,
// recipes and periods as tabs. Screens of other features arrive as slots from the app; a
// slot left empty shows a card saying the screen is not on this terminal yet. The panel
// needs "screen:inventory" and closes itself when that permission goes.
import { useEffect, useState, type ReactNode } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { X } from '@/components/ui/icons';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { usePermissions } from '@/lib/auth/permissions';
import { DeductionOffBanner } from './deduction-off-banner';
import { FoodPhysicalCountPanel } from './food-physical-count-panel';
import { LocationsTab } from './locations-tab';
import { MovementsTab } from './movements-tab';
import { InventoryPeriodsTab, StationMappingsTab } from './periods-and-mappings';
import { RecipesTab } from './recipe-screens';
import type { InventoryLookups } from './stock-item-dialogs';
import { StockItemsTab } from './stock-items-tab';

export const INVENTORY_TABS = [
  ['stock', 'Stock Items'],
  ['suppliers', 'Suppliers'],
  ['purchaseOrders', 'Purchase Orders'],
  ['movements', 'Movements'],
  ['alerts', 'Alerts'],
  ['locations', 'Locations'],
  ['stationMappings', 'Station Mappings'],
  ['barSync', 'Bar Sync'],
  ['barInventory', 'Bar Inventory'],
  ['foodWastage', 'Food Wastage'],
  ['recipes', 'Recipes'],
  ['periods', 'Periods'],
] as const;

export type InventoryTab = (typeof INVENTORY_TABS)[number][0];

/** The screens the app fills in from other features, or this feature's own screens. */
export type InventoryTabScreens = Partial<Record<InventoryTab, ReactNode>>;

export interface InventoryManagementSheetProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The screen of each tab; a tab without one shows an empty card. */
  screens?: InventoryTabScreens;
  /** The unread-alert badge of the "Alerts" tab ("99+" above 99), or nothing. */
  alertBadge?: string | null;
  /** The suppliers and purchase orders the stock dialogs pick from. */
  lookups?: InventoryLookups;
}

const NO_LOOKUPS: InventoryLookups = { suppliers: [], purchaseOrders: [] };

function EmptyTab({ label }: { label: string }) {
  return (
    <Card className="m-4" data-testid="inventory-empty-tab">
      <CardContent className="p-8 text-center text-muted-foreground">{label} is not available on this terminal yet.</CardContent>
    </Card>
  );
}

export function InventoryManagementSheet({ open, onOpenChange, screens = {}, alertBadge, lookups = NO_LOOKUPS }: InventoryManagementSheetProps) {
  const { hasPermission } = usePermissions();
  const allowed = hasPermission('screen:inventory');
  const [tab, setTab] = useState<InventoryTab>('stock');
  const [counting, setCounting] = useState(false);
  useEffect(() => {
    if (open && !allowed) onOpenChange(false);
  }, [open, allowed, onOpenChange]);
  // Each opening starts on the stock list, as a fresh panel would.
  useEffect(() => {
    if (open) setTab('stock');
  }, [open]);
  if (!allowed) return null;
  const label = INVENTORY_TABS.find(([id]) => id === tab)?.[1] ?? '';
  const own: InventoryTabScreens = {
    stock: <StockItemsTab lookups={lookups} />,
    movements: <MovementsTab />,
    locations: <LocationsTab />,
    stationMappings: <StationMappingsTab />,
    periods: <InventoryPeriodsTab />,
    recipes: <RecipesTab />,
  };
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right" hideCloseButton className="flex h-full w-full max-w-none flex-col gap-0 p-0 sm:max-w-none" data-testid="inventory-management">
        <header className="flex flex-wrap items-center justify-between gap-2 border-b px-4 py-3">
          <SheetTitle className="text-xl">Inventory Management</SheetTitle>
          <SheetDescription className="sr-only">Stock items, suppliers, purchase orders, alerts, locations, recipes and periods</SheetDescription>
          <div className="flex gap-2">
            <Button variant="outline" className="h-11" onClick={() => setCounting(true)}>
              Physical Count
            </Button>
            <Button variant="outline" className="h-11" onClick={() => onOpenChange(false)}>
              <X className="h-4 w-4" /> Close
            </Button>
          </div>
        </header>
        <DeductionOffBanner />
        <div className="flex flex-wrap gap-2 border-b px-4 py-2" role="tablist" aria-label="Inventory Management">
          {INVENTORY_TABS.map(([id, text]) => (
            <Button key={id} role="tab" aria-selected={tab === id} variant={tab === id ? 'default' : 'outline'} className="h-11 gap-2" onClick={() => setTab(id)}>
              {text}
              {id === 'alerts' && alertBadge && (
                <Badge variant="destructive" className="px-1.5" data-testid="alerts-tab-badge">
                  {alertBadge}
                </Badge>
              )}
            </Button>
          ))}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto" role="tabpanel" aria-label={label}>
          {screens[tab] ?? own[tab] ?? <EmptyTab label={label} />}
        </div>
        <FoodPhysicalCountPanel open={counting} onClose={() => setCounting(false)} />
      </SheetContent>
    </Sheet>
  );
}
