// What the menu editor's Recipe tab shows, lent by this terminal: the food recipe editor for a
// kitchen item; a bar item's drink recipe is the bar screens' to show. The bar's recipes also
// guard a liquor item's save and mark the menu list.
import type { ReactNode } from 'react';
import { useCompleteDrinkRecipes } from '@/features/bar/components/drink-recipe-missing-dialog';
import { useDrinkRecipes } from '@/features/bar/hooks';
import { RecipeEditor } from '@/features/inventory/components/recipe-screens';
import type { DrinkRecipeChecks, RecipeHost } from '@/features/menu/components/management/item-dialogs';

export const drinkRecipeChecks: DrinkRecipeChecks = {
  useCompleteItems: useCompleteDrinkRecipes,
  useItemRecipes: (menuItemId, enabled) => useDrinkRecipes(menuItemId, undefined, enabled).data,
};

export function recipeHost(drinkRecipe?: RecipeHost): RecipeHost {
  return (item, station): ReactNode =>
    station === 'bar'
      ? (drinkRecipe?.(item, station) ?? <p className="text-sm text-muted-foreground">Drink recipes are not available on this terminal yet.</p>)
      : <RecipeEditor menuItemId={item.id} price={item.price} />;
}
