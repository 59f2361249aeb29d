// The liquor one serving of a drink pours, per item or per peg size: what the bar's stock
// deducts when the drink's ticket is made ready.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Plus, Trash2 } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useDeleteDrinkRecipe, useDrinkRecipes, useLiquorStockItems, useSaveDrinkRecipe } from '../hooks';
import { CONSUMPTION_TYPES, ingredientRefusal, recipeTotalMl } from '../rules';
import { Choice, ErrorLine, HeadRow, fieldClass, sizedField } from './bar-parts';

interface Row {
  stockItemId: string;
  quantityMl: number;
}

export interface DrinkRecipeDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  menuItemId: string;
  menuItemName: string;
  variantId?: string;
  variantName?: string;
}

export function DrinkRecipeDialog({ open, onOpenChange, menuItemId, menuItemName, variantId, variantName }: DrinkRecipeDialogProps) {
  const recipes = useDrinkRecipes(menuItemId, variantId, open);
  const liquor = useLiquorStockItems();
  const save = useSaveDrinkRecipe();
  const remove = useDeleteDrinkRecipe();
  const editing = recipes.data?.find((r) => (variantId ? r.variantId === variantId : !r.variantId));
  const [type, setType] = useState('peg');
  const [rows, setRows] = useState<Row[]>([]);
  const [chosen, setChosen] = useState('');
  const [quantity, setQuantity] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    if (!open) return;
    setType(editing?.consumptionType ?? 'peg');
    setRows(editing ? editing.ingredients.map((i) => ({ stockItemId: i.stockItemId, quantityMl: i.quantityMl })) : []);
    setError('');
    setChosen('');
    setQuantity('');
  }, [open, editing]);

  const items = liquor.data ?? [];
  const label = variantName ? `${menuItemName} (${variantName})` : menuItemName;
  const nameOf = (id: string) => items.find((i) => i.id === id)?.name ?? 'Unknown';

  const choose = (id: string) => {
    setChosen(id);
    if (!quantity) setQuantity(String(items.find((i) => i.id === id)?.defaultPegMl ?? 30));
  };

  const add = () => {
    const refusal = ingredientRefusal(chosen, quantity, rows);
    if (refusal) return void notify.error(refusal);
    setRows((r) => [...r, { stockItemId: chosen, quantityMl: parseFloat(quantity) }]);
    setError('');
    setChosen('');
    setQuantity('');
  };

  const submit = async () => {
    setError('');
    if (rows.length === 0) return setError('Add at least one ingredient');
    try {
      await save.mutateAsync({ id: editing?.id, menuItemId, variantId, consumptionType: type, ingredients: rows.map((r) => ({ stockItemId: r.stockItemId, quantityMl: r.quantityMl })) });
      notify.success(editing ? 'Recipe updated' : 'Recipe created', { description: `${label} recipe saved` });
      onOpenChange(false);
    } catch (e) {
      const text = errorMessage(e) || 'Failed to save recipe';
      setError(text);
      notify.error('Failed to save recipe', { description: text });
    }
  };

  const drop = async () => {
    if (!editing) return;
    try {
      await remove.mutateAsync(editing.id);
      notify.success('Recipe deleted', { description: `${label} recipe removed` });
      onOpenChange(false);
    } catch (e) {
      notify.error('Failed to delete', { description: errorMessage(e) || 'Failed to delete recipe' });
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !save.isPending && onOpenChange(o)}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogTitle>{`Drink Recipe: ${menuItemName}${variantName ? ` (${variantName})` : ''}`}</DialogTitle>
        <DialogDescription>Define the liquor ingredients for this drink. When sold, inventory will automatically deduct from open bottles.</DialogDescription>
        {recipes.isPending ? (
          <div className="flex justify-center p-6">
            <Spinner className="h-6 w-6" label="Loading recipe" />
          </div>
        ) : (
          <div className="space-y-4">
            <label className="block space-y-1 text-sm font-medium">
              <span>Drink Type</span>
              <select className={fieldClass} value={type} onChange={(e) => setType(e.target.value)}>
                {CONSUMPTION_TYPES.map((t) => (
                  <option key={t.value} value={t.value}>
                    {t.label}
                  </option>
                ))}
              </select>
            </label>
            <section className="space-y-2" aria-label="Ingredients">
              <p className="text-sm font-medium">Ingredients</p>
              {rows.length === 0 ? (
                <p className="text-sm text-muted-foreground">No ingredients added yet</p>
              ) : (
                <>
                  <table className="w-full text-sm">
                    <HeadRow columns={['Liquor', 'Quantity', '']} />
                    <tbody>
                      {rows.map((r) => (
                        <tr key={r.stockItemId} className="border-b" data-testid="recipe-row">
                          <td className="py-2">{nameOf(r.stockItemId)}</td>
                          <td>{r.quantityMl} ml</td>
                          <td className="text-right">
                            <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Remove ${nameOf(r.stockItemId)}`} onClick={() => setRows((all) => all.filter((x) => x !== r))}>
                              <Trash2 className="h-4 w-4" />
                            </Button>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                  <p className="text-sm">
                    Total per serving: <span className="font-semibold">{recipeTotalMl(rows)} ml</span>
                  </p>
                </>
              )}
            </section>
            <div className="space-y-1">
              <p className="text-sm font-medium">Add Ingredient</p>
              <div className="flex gap-2">
                <div className="min-w-0 flex-1">
                  <Choice
                    id="recipe-liquor"
                    value={chosen}
                    placeholder="Select liquor"
                    options={items.filter((i) => !rows.some((r) => r.stockItemId === i.id)).map((i) => ({ value: i.id, label: `${i.name} (${i.defaultPegMl ?? 30}ml peg)` }))}
                    onChange={choose}
                  />
                </div>
                <input type="number" min={1} step={1} placeholder="ml" aria-label="Quantity in ml" className={sizedField('w-24')} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
                <Button variant="outline" size="icon" className="h-11 w-11" aria-label="Add ingredient" disabled={!chosen || quantity === ''} onClick={add}>
                  <Plus className="h-4 w-4" />
                </Button>
              </div>
            </div>
            <ErrorLine text={error} />
          </div>
        )}
        <DialogFooter className="gap-2">
          {editing && (
            <Button variant="destructive" size="lg" className="sm:mr-auto" disabled={remove.isPending} onClick={() => void drop()}>
              {remove.isPending ? <Spinner /> : 'Delete Recipe'}
            </Button>
          )}
          <Button variant="outline" size="lg" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button size="lg" disabled={save.isPending || recipes.isPending} onClick={() => void submit()}>
            {save.isPending ? 'Saving...' : editing ? 'Update Recipe' : 'Create Recipe'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
