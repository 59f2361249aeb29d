// The create dialog of a menu item and the edit dialog with its Details, Variants, Add-ons
// and Recipe tabs.
import { useEffect, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { TriangleAlert } from '@/components/ui/icons';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import type { Category, KitchenStation, MenuItem } from '@/lib/bindings';
import { isAlcoholCategory } from '@/lib/format';
import { errorMessage } from '@/lib/utils';
import { useAllItemVariants, useCreateMenuItem, useUpdateMenuItem } from '../../hooks/use-menu-queries';
import { drinkRecipeRefusal, emptyItemForm, itemForm, itemInput, missingDrinkRecipes, placeCategory, type ItemForm } from '../../menu-management-rules';
import { ErrorLine } from './fields';
import { ItemFormFields } from './item-form';
import { ItemAddonsTab, ItemVariantsTab } from './item-options-tabs';

export type ItemTab = 'details' | 'variants' | 'addons' | 'recipe';

/** The recipe editors of the stock features, lent by the app; absent, the tab says so. */
export type RecipeHost = (item: MenuItem, station: string) => ReactNode;

/**
 * The bar's drink recipes as menu management checks them, lent by the app: the ids of the
 * liquor items whose recipes are complete, and one item's recipes; each undefined while it
 * loads. Both are hooks, handed over once and never swapped.
 */
export interface DrinkRecipeChecks {
  useCompleteItems: () => ReadonlySet<string> | undefined;
  useItemRecipes: (menuItemId: string, enabled: boolean) => readonly { variantId: string | null }[] | undefined;
}

/**
 * What a liquor item still lacks before it may be saved: `loading` while its recipes or sizes
 * are read, then the refusal text (null once complete). Nothing for any other item.
 */
function useDrinkRecipeGap(item: MenuItem | null, liquor: boolean, checks: DrinkRecipeChecks | undefined): { loading: boolean; refusal: string | null } {
  const enabled = Boolean(item && liquor && checks);
  const recipes = checks?.useItemRecipes(item?.id ?? '', enabled);
  const variants = useAllItemVariants(enabled ? (item?.id ?? '') : '');
  if (!enabled) return { loading: false, refusal: null };
  if (!recipes || variants.isPending) return { loading: true, refusal: null };
  return { loading: false, refusal: drinkRecipeRefusal(missingDrinkRecipes((variants.data ?? []).filter((v) => v.isActive), recipes)) };
}

function isLiquor(form: ItemForm, categories: Category[]): boolean {
  return form.station === 'bar' && isAlcoholCategory(form.categoryId, categories.filter((c) => c.isActive));
}

export function CreateMenuItemDialog({
  open,
  onClose,
  categories,
  stations,
  defaultCategoryId,
  onCreatedLiquor,
}: {
  open: boolean;
  onClose: () => void;
  categories: Category[];
  stations: KitchenStation[];
  defaultCategoryId?: string;
  onCreatedLiquor: (item: MenuItem) => void;
}) {
  const create = useCreateMenuItem();
  const [form, setForm] = useState<ItemForm>(emptyItemForm);
  const [error, setError] = useState<string>();
  useEffect(() => {
    if (!open) return;
    setForm({ ...emptyItemForm(), ...placeCategory(categories, defaultCategoryId) });
    setError(undefined);
    // The categories may reload while the dialog is open; the form keeps what was typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, defaultCategoryId]);
  const liquor = isLiquor(form, categories);

  const submit = async () => {
    setError(undefined);
    const result = itemInput(form, true);
    if ('error' in result) return setError(result.error);
    try {
      const item = await create.mutateAsync(result.input);
      onClose();
      if (liquor) onCreatedLiquor(item);
    } catch (e) {
      setError(errorMessage(e) || 'Failed to create menu item');
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Create Menu Item</DialogTitle>
          <DialogDescription className="sr-only">The item's category, name, price and kitchen details</DialogDescription>
        </DialogHeader>
        <ItemFormFields form={form} onChange={(p) => setForm((f) => ({ ...f, ...p }))} categories={categories} stations={stations} editing={false} />
        {liquor && (
          <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-900/30 dark:text-amber-200">
            Liquor items require a drink recipe for stock tracking. After creating, edit the item to configure a recipe.
          </p>
        )}
        <ErrorLine>{error}</ErrorLine>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11" disabled={create.isPending} onClick={() => void submit()}>
            {create.isPending ? 'Creating...' : 'Create Item'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function EditMenuItemDialog({
  item,
  firstTab,
  onClose,
  categories,
  stations,
  recipeHost,
  drinkRecipes,
}: {
  item: MenuItem | null;
  firstTab: ItemTab;
  onClose: () => void;
  categories: Category[];
  stations: KitchenStation[];
  recipeHost?: RecipeHost;
  drinkRecipes?: DrinkRecipeChecks;
}) {
  const update = useUpdateMenuItem();
  const [form, setForm] = useState<ItemForm>(emptyItemForm);
  const [tab, setTab] = useState<ItemTab>(firstTab);
  const [error, setError] = useState<string>();
  // Without its recipes a liquor item's pours would never leave stock.
  const gap = useDrinkRecipeGap(item, isLiquor(form, categories), drinkRecipes);
  useEffect(() => {
    if (!item) return;
    setForm(itemForm(item, categories));
    setTab(firstTab);
    setError(undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item, firstTab]);

  const save = async () => {
    if (!item) return;
    setError(undefined);
    if (gap.refusal) return setError(gap.refusal);
    const result = itemInput(form, false);
    if ('error' in result) return setError(result.error);
    try {
      await update.mutateAsync({ id: item.id, input: result.input });
      onClose();
    } catch (e) {
      setError(errorMessage(e) || 'Failed to update menu item');
    }
  };

  return (
    <Dialog open={item !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>{`Edit Menu Item: ${item?.name ?? ''}`}</DialogTitle>
          <DialogDescription className="sr-only">Details, variants, add-ons and recipe of the item</DialogDescription>
        </DialogHeader>
        {item && (
          <Tabs value={tab} onValueChange={(v) => setTab(v as ItemTab)}>
            <TabsList className="grid h-12 w-full grid-cols-4">
              <TabsTrigger value="details" className="min-h-10">
                Details
              </TabsTrigger>
              <TabsTrigger value="variants" className="min-h-10">
                Variants
              </TabsTrigger>
              <TabsTrigger value="addons" className="min-h-10">
                Add-ons
              </TabsTrigger>
              <TabsTrigger value="recipe" className="min-h-10">
                Recipe
              </TabsTrigger>
            </TabsList>
            <TabsContent value="details" className="space-y-3">
              <ItemFormFields form={form} onChange={(p) => setForm((f) => ({ ...f, ...p }))} categories={categories} stations={stations} editing />
              {gap.refusal && (
                <p role="status" className="flex items-start gap-2 rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-900/30 dark:text-amber-200" data-testid="drink-recipe-warning">
                  <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
                  <span>
                    Liquor items require a drink recipe for stock tracking. Configure one in the <strong>Recipe</strong> tab before saving.
                  </span>
                </p>
              )}
              <ErrorLine>{error}</ErrorLine>
              <DialogFooter>
                <Button variant="outline" className="h-11" onClick={onClose}>
                  Cancel
                </Button>
                <Button className="h-11" disabled={update.isPending || gap.loading} onClick={() => void save()}>
                  {update.isPending ? 'Saving...' : 'Save Changes'}
                </Button>
              </DialogFooter>
            </TabsContent>
            <TabsContent value="variants">
              <ItemVariantsTab itemId={item.id} basePrice={item.price} />
            </TabsContent>
            <TabsContent value="addons">
              <ItemAddonsTab itemId={item.id} />
            </TabsContent>
            <TabsContent value="recipe">
              {recipeHost?.(item, form.station) ?? <p className="text-sm text-muted-foreground">Recipes are not available on this terminal yet.</p>}
            </TabsContent>
          </Tabs>
        )}
      </DialogContent>
    </Dialog>
  );
}
