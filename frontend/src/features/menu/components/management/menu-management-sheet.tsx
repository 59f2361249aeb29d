// The menu editor: a full-width sheet over the billing screen with the Categories and Menu
// Items tabs. It needs "screen:menu" and closes itself when that permission goes.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { X } from '@/components/ui/icons';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import { usePermissions } from '@/lib/auth/permissions';
import { CategoriesTab } from './categories-tab';
import type { DrinkRecipeChecks, RecipeHost } from './item-dialogs';
import { MenuItemsTab } from './menu-items-tab';

export function MenuManagementSheet({
  open,
  onOpenChange,
  recipeHost,
  drinkRecipes,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  recipeHost?: RecipeHost;
  /** The bar's drink recipes that guard a liquor item's save and mark the list; lent by the app. */
  drinkRecipes?: DrinkRecipeChecks;
}) {
  const { hasPermission } = usePermissions();
  const allowed = hasPermission('screen:menu');
  const [tab, setTab] = useState<'categories' | 'items'>('categories');
  useEffect(() => {
    if (open && !allowed) onOpenChange(false);
  }, [open, allowed, onOpenChange]);
  if (!allowed) return null;
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent side="right" hideCloseButton className="flex h-full w-full max-w-none flex-col gap-0 p-0 sm:max-w-none" data-testid="menu-management">
        <header className="flex items-center justify-between border-b px-4 py-3">
          <SheetTitle className="text-xl">Menu Management</SheetTitle>
          <SheetDescription className="sr-only">Categories, menu items, variants and add-ons</SheetDescription>
          <Button variant="outline" className="h-11" onClick={() => onOpenChange(false)}>
            <X className="h-4 w-4" /> Close
          </Button>
        </header>
        <div className="flex gap-2 border-b px-4 py-2" role="tablist" aria-label="Menu Management">
          {(
            [
              ['categories', 'Categories'],
              ['items', 'Menu Items'],
            ] as const
          ).map(([id, label]) => (
            <Button key={id} role="tab" aria-selected={tab === id} variant={tab === id ? 'default' : 'outline'} className="h-11" onClick={() => setTab(id)}>
              {label}
            </Button>
          ))}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">{tab === 'categories' ? <CategoriesTab /> : <MenuItemsTab recipeHost={recipeHost} drinkRecipes={drinkRecipes} />}</div>
      </SheetContent>
    </Sheet>
  );
}
