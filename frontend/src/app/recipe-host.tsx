// What the menu editor's Recipe tab shows, lent by this terminal: the food recipe editor for a
// kitchen item; a bar item's drink recipe is the bar screens' to show.
import type { ReactNode } from 'react';
import { RecipeEditor } from '@/features/inventory/components/recipe-screens';
import type { RecipeHost } from '@/features/menu/components/management/item-dialogs';

export function recipeHost(drinkRecipe?: RecipeHost): RecipeHost {
  return (item, station): ReactNode =>
    station === 'bar'
      ? (drinkRecipe?.(item, station) ?? <p className="text-sm text-muted-foreground">Drink recipes are not available on this terminal yet.</p>)
      : <RecipeEditor menuItemId={item.id} price={item.price} />;
}
