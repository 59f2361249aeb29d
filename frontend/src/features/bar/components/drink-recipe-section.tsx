// The Recipe tab of a bar item: its drink recipe, or one per peg size when it has sizes.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Check } from '@/components/ui/icons';
import { useActiveVariants, useDrinkRecipes } from '../hooks';
import { consumptionLabel, recipeTotalMl } from '../rules';
import { DrinkRecipeDialog } from './drink-recipe-dialog';

export function DrinkRecipeSection({ menuItemId, menuItemName }: { menuItemId: string; menuItemName: string }) {
  const recipes = useDrinkRecipes(menuItemId);
  const variants = useActiveVariants(menuItemId).data ?? [];
  const [editing, setEditing] = useState<{ variantId?: string; variantName?: string } | null>(null);

  if (recipes.isPending) return <p className="text-sm text-muted-foreground">Loading recipe...</p>;
  const all = recipes.data ?? [];
  const base = all.find((r) => !r.variantId);
  return (
    <div className="space-y-3" data-testid="drink-recipe-section">
      {variants.length > 0 ? (
        <>
          <p className="text-sm text-muted-foreground">Configure recipe for each peg size variant. Different sizes can have different liquor quantities.</p>
          {variants.map((v) => {
            const recipe = all.find((r) => r.variantId === v.id);
            return (
              <div key={v.id} className="flex items-center gap-3 rounded-md border p-3" role="group" aria-label={v.name}>
                <span className="font-medium">{v.name}</span>
                {recipe ? (
                  <span className="flex items-center gap-1 text-sm text-green-700 dark:text-green-400">
                    <Check className="h-4 w-4" />
                    {recipeTotalMl(recipe.ingredients)} ml
                  </span>
                ) : (
                  <span className="text-sm text-muted-foreground">Not configured</span>
                )}
                <Button variant="outline" className="ml-auto h-11" onClick={() => setEditing({ variantId: v.id, variantName: v.name })}>
                  {recipe ? 'Edit' : 'Configure'}
                </Button>
              </div>
            );
          })}
        </>
      ) : base ? (
        <>
          <p className="text-sm text-green-700 dark:text-green-400">Drink recipe configured. Consumption will be tracked automatically.</p>
          <div className="space-y-2 rounded-md border p-3">
            <div className="flex items-center gap-2">
              <span className="font-medium">{consumptionLabel(base.consumptionType)}</span>
              <Button variant="outline" className="ml-auto h-11" onClick={() => setEditing({})}>
                Edit Recipe
              </Button>
            </div>
            <p className="text-sm font-medium">Ingredients:</p>
            <ul className="text-sm">
              {base.ingredients.map((i) => (
                <li key={i.id}>
                  {i.stockItemName || 'Unknown'} {i.quantityMl} ml
                </li>
              ))}
            </ul>
            <p className="text-sm">
              Total per serving: <span className="font-semibold">{recipeTotalMl(base.ingredients)} ml</span>
            </p>
          </div>
        </>
      ) : (
        <>
          <p className="text-sm text-muted-foreground">This is a bar item. Configure the drink recipe to enable automatic liquor consumption tracking.</p>
          <Button className="h-11" onClick={() => setEditing({})}>
            Configure Drink Recipe
          </Button>
        </>
      )}
      <DrinkRecipeDialog open={editing !== null} onOpenChange={(o) => !o && setEditing(null)} menuItemId={menuItemId} menuItemName={menuItemName} variantId={editing?.variantId} variantName={editing?.variantName} />
    </div>
  );
}
