// Recipes: the editor of one menu item's food recipe (lent to the menu editor's Recipe tab) and
// the "Recipes" tab listing every item on sale with the state and cost of its recipe.
import { useMemo, useState } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { selectClass } from '@/components/ui/field';
import { Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { MenuItemRecipeStatus, RecipeIngredientInput } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { inventoryApi } from '../api';
import { useStockItems } from '../hooks/use-stock';
import { recipeEstimate, recipeLineCost, type RecipeLineCost } from '../stock-rules';

const recipeKey = (menuItemId: string) => queryKey(QUERY_ROOTS.inventory, 'recipe', menuItemId);
const statusKey = queryKey(QUERY_ROOTS.inventory, 'recipe-status');
const percentOf = (cost: number, price: number) => (price > 0 ? ((cost / price) * 100).toFixed(1) : '0.0');

type Line = { stockItemId: string; quantity: number; unit: string; notes?: string | null };

function LineCost({ cost }: { cost: RecipeLineCost }) {
  if (cost.cost === null) {
    return (
      <div className="flex h-10 items-center text-orange-600" title={cost.problem}>
        —
      </div>
    );
  }
  return <div className="flex h-10 items-center">{formatCurrency(cost.cost)}</div>;
}

/** The Recipe tab of one menu item: its ingredients and food cost, and their editor. */
export function RecipeEditor({ menuItemId, price }: { menuItemId: string; price: number }) {
  const token = useAuthStore((s) => s.token);
  const recipe = useQuery({ queryKey: recipeKey(menuItemId), queryFn: () => inventoryApi.getRecipe(menuItemId), staleTime: 300_000, enabled: Boolean(token) && Boolean(menuItemId) });
  const stock = useStockItems({ isActive: true });
  const items = stock.data ?? [];
  const queryClient = useQueryClient();
  const [editing, setEditing] = useState(false);
  const [lines, setLines] = useState<Line[]>([]);
  // A saved recipe changes its item's row in the Recipes tab too: its status, cost and count.
  const save = useMutation({
    mutationFn: (ingredients: RecipeIngredientInput[]) => inventoryApi.saveRecipe(menuItemId, ingredients),
    onSuccess: () => Promise.all([queryClient.invalidateQueries({ queryKey: recipeKey(menuItemId) }), queryClient.invalidateQueries({ queryKey: statusKey })]),
  });
  const costOf = (l: Line) => recipeLineCost(l, items.find((s) => s.id === l.stockItemId));
  const setLine = (i: number, p: Partial<Line>) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...p } : l)));

  if (recipe.isLoading) return <p className="text-sm text-muted-foreground">Loading recipe...</p>;
  const ingredients = recipe.data?.ingredients ?? [];

  if (!editing) {
    return (
      <div className="space-y-3" data-testid="recipe-editor">
        <div className="flex items-center justify-between gap-2">
          <p className="text-sm text-muted-foreground">Link stock items to calculate food cost and enable auto-deduction</p>
          <Button
            className="h-11"
            onClick={() => {
              setLines(ingredients.map((i) => ({ stockItemId: i.stockItemId, quantity: i.quantity, unit: i.unit, notes: i.notes })));
              setEditing(true);
            }}
          >
            {ingredients.length > 0 ? 'Edit Recipe' : 'Add Recipe'}
          </Button>
        </div>
        {ingredients.length > 0 && recipe.data ? (
          <>
            <Card>
              <CardContent className="p-4">
                <p className="text-sm text-muted-foreground">Food Cost</p>
                <p className="text-2xl font-semibold" data-testid="food-cost">
                  {formatCurrency(recipe.data.totalFoodCost)}
                </p>
                <p className="text-sm text-muted-foreground">
                  {recipe.data.foodCostPercent.toFixed(1)}% of {formatCurrency(price)}
                </p>
              </CardContent>
            </Card>
            <h4 className="font-medium">Ingredients</h4>
            <ul className="space-y-1">
              {ingredients.map((i) => (
                <li key={i.id} className="rounded-md border p-2 text-sm">
                  <div className="font-medium">{i.stockItemName}</div>
                  <div className="text-muted-foreground">
                    {i.quantity} {i.unit}
                  </div>
                </li>
              ))}
            </ul>
          </>
        ) : (
          <>
            <Card>
              <CardContent className="p-4 text-sm text-muted-foreground">No recipe defined. Add ingredients to track food cost.</CardContent>
            </Card>
            {recipe.data && (
              <p className="text-xs text-muted-foreground">
                No ingredients defined — food cost will report as 0. This is expected for items that don't consume stock (e.g., bottled beverages).
              </p>
            )}
          </>
        )}
      </div>
    );
  }

  const estimate = recipeEstimate(lines, items);
  return (
    <div className="space-y-3" data-testid="recipe-editor">
      <div className="flex items-center justify-between gap-2">
        <p className="text-sm text-muted-foreground">Add ingredients from stock items</p>
        <Button
          variant="outline"
          className="h-11"
          onClick={() => {
            const first = items[0];
            if (!first) return notify.error('No stock items available. Add stock items first.');
            setLines((ls) => [...ls, { stockItemId: first.id, quantity: 0, unit: first.unit }]);
          }}
        >
          Add Ingredient
        </Button>
      </div>
      {lines.length === 0 ? (
        <Card>
          <CardContent className="p-4 text-sm text-muted-foreground">No ingredients added. Click "Add Ingredient" to start.</CardContent>
        </Card>
      ) : (
        <ul className="space-y-2">
          {lines.map((l, i) => (
            <li key={i} className="grid grid-cols-[2fr_1fr_1fr_6rem_auto] items-end gap-2" data-testid="recipe-line">
              <label className="space-y-1 text-sm">
                <span>Stock Item</span>
                <select
                  className={selectClass}
                  value={l.stockItemId}
                  onChange={(e) => {
                    const chosen = items.find((s) => s.id === e.target.value);
                    setLine(i, { stockItemId: e.target.value, ...(chosen && { unit: chosen.unit }) });
                  }}
                >
                  {items.map((s) => (
                    <option key={s.id} value={s.id}>
                      {s.name} ({s.unit})
                    </option>
                  ))}
                </select>
              </label>
              <label className="space-y-1 text-sm">
                <span>Quantity</span>
                <Input
                  type="number"
                  min={0}
                  step={0.01}
                  placeholder="0"
                  value={l.quantity === 0 ? '' : String(l.quantity)}
                  onChange={(e) => setLine(i, { quantity: Number.parseFloat(e.target.value) || 0 })}
                />
              </label>
              <label className="space-y-1 text-sm">
                <span>Unit</span>
                <Input placeholder="kg" value={l.unit} onChange={(e) => setLine(i, { unit: e.target.value })} />
              </label>
              <div className="space-y-1 text-sm">
                <span>Cost</span>
                <LineCost cost={costOf(l)} />
              </div>
              <Button variant="ghost" size="icon" className="h-10 w-10 text-destructive" aria-label="Remove ingredient" onClick={() => setLines((ls) => ls.filter((_, j) => j !== i))}>
                <Trash2 className="h-4 w-4" />
              </Button>
            </li>
          ))}
        </ul>
      )}
      {lines.length > 0 && (
        <Card>
          <CardContent className="p-4">
            <p className="text-sm text-muted-foreground">Estimated Food Cost</p>
            <p className="text-xl font-semibold" data-testid="estimated-cost">
              {formatCurrency(estimate.total)}
            </p>
            <p className="text-sm text-muted-foreground">
              {percentOf(estimate.total, price)}% of {formatCurrency(price)}
            </p>
            {estimate.problems.length > 0 && (
              <p className="mt-1 text-sm text-orange-600" data-testid="estimate-problems">
                Not counted: {estimate.problems.join('; ')}. Enter the quantity in the stock item's unit.
              </p>
            )}
          </CardContent>
        </Card>
      )}
      <div className="flex justify-end gap-2">
        <Button
          variant="outline"
          className="h-11"
          onClick={() => {
            setEditing(false);
            setLines([]);
          }}
        >
          Cancel
        </Button>
        <Button
          className="h-11"
          disabled={save.isPending}
          onClick={() =>
            // A line left at 0 is sent too: the back end refuses it by name,
            // where dropping it here would save less than the cook wrote.
            save.mutate(
              lines.filter((l) => l.stockItemId).map((l) => ({ stockItemId: l.stockItemId, quantity: l.quantity, unit: l.unit, notes: l.notes })),
              {
                onSuccess: () => {
                  setEditing(false);
                  notify.success('Recipe saved successfully');
                },
                onError: (e) => notify.error('Failed to save recipe', { description: errorMessage(e) || 'Unknown error' }),
              },
            )
          }
        >
          {save.isPending ? 'Saving...' : 'Save Recipe'}
        </Button>
      </div>
    </div>
  );
}

const STATUS: Record<string, [string, string]> = {
  complete: ['Complete', 'bg-green-600'],
  empty: ['Empty', 'bg-yellow-500 text-black'],
  orphaned: ['Orphaned', 'bg-red-600'],
};

/** The "Recipes" tab: each item on sale with the state and cost of its recipe. */
export function RecipesTab() {
  const token = useAuthStore((s) => s.token);
  const list = useQuery({ queryKey: statusKey, queryFn: () => inventoryApi.getMenuItemsWithRecipeStatus(), staleTime: 120_000, enabled: Boolean(token) });
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('all');
  const [category, setCategory] = useState('all');
  const [open, setOpen] = useState<MenuItemRecipeStatus | null>(null);
  const all = useMemo(() => list.data ?? [], [list.data]);
  const categories = useMemo(() => [...new Set(all.map((i) => i.categoryName))].sort(), [all]);
  const shown = all.filter(
    (i) => i.menuItemName.toLowerCase().includes(search.toLowerCase()) && (status === 'all' || i.recipeStatus === status) && (category === 'all' || i.categoryName === category),
  );
  if (list.isLoading) return <p className="p-4 text-muted-foreground">Loading recipes...</p>;
  if (list.isError) return <p className="p-4 text-destructive">Failed to load recipes: {errorMessage(list.error)}</p>;
  return (
    <div className="space-y-3 p-4" data-testid="recipes-tab">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        {(['complete', 'empty', 'orphaned'] as const).map((s) => (
          <span key={s} className="flex items-center gap-1">
            <Badge className={STATUS[s][1]}>{STATUS[s][0]}</Badge>
            {counted(all.filter((i) => i.recipeStatus === s).length, 'item')}
          </span>
        ))}
        <span className="ml-auto text-muted-foreground">
          {shown.length} of {counted(all.length, 'item')}
        </span>
      </div>
      <div className="flex flex-wrap gap-2">
        <Input className="h-11 max-w-xs" placeholder="Search by item name..." aria-label="Search by item name..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label="Category" className={mergeClasses(selectClass, 'w-48')} value={category} onChange={(e) => setCategory(e.target.value)}>
          <option value="all">All categories</option>
          {categories.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
        <select aria-label="Status" className={mergeClasses(selectClass, 'w-40')} value={status} onChange={(e) => setStatus(e.target.value)}>
          <option value="all">All statuses</option>
          <option value="complete">Complete</option>
          <option value="empty">Empty</option>
          <option value="orphaned">Orphaned</option>
        </select>
      </div>
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b text-left">
            {['Item Name', 'Category', 'Status', 'Food Cost', 'Food Cost %', 'Ingredients'].map((h) => (
              <th key={h} className="p-2">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 ? (
            <tr>
              <td colSpan={6} className="p-4 text-center text-muted-foreground">
                No items match the current filters.
              </td>
            </tr>
          ) : (
            shown.map((i) => (
              <tr
                key={i.menuItemId}
                className="cursor-pointer border-b hover:bg-muted/50 focus-visible:bg-muted/50 focus-visible:outline-none"
                data-testid="recipe-row"
                tabIndex={0}
                aria-label={`Open the recipe of ${i.menuItemName}`}
                onClick={() => setOpen(i)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault();
                    setOpen(i);
                  }
                }}
              >
                <td className="p-2">{i.menuItemName}</td>
                <td className="p-2">{i.categoryName}</td>
                <td className="p-2">
                  <Badge className={STATUS[i.recipeStatus]?.[1] ?? ''} variant={STATUS[i.recipeStatus] ? 'default' : 'outline'}>
                    {STATUS[i.recipeStatus]?.[0] ?? ''}
                  </Badge>
                </td>
                <td className="p-2">{i.foodCost > 0 ? formatCurrency(i.foodCost) : '—'}</td>
                <td className="p-2">{i.foodCostPercent > 0 ? `${i.foodCostPercent.toFixed(1)}%` : '—'}</td>
                <td className="p-2">
                  {i.recipeStatus === 'empty' ? (
                    '—'
                  ) : (
                    <>
                      {i.activeIngredientCount}
                      {i.ingredientCount !== i.activeIngredientCount && <span className="ml-1 text-xs text-muted-foreground">({i.ingredientCount} total)</span>}
                    </>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <Dialog open={open !== null} onOpenChange={(o) => !o && setOpen(null)}>
        <DialogContent className="max-h-[90vh] max-w-3xl overflow-y-auto">
          <DialogHeader>
            <DialogTitle>Recipe: {open?.menuItemName}</DialogTitle>
            <DialogDescription>
              {open?.categoryName} · {open ? formatCurrency(open.price) : ''}
            </DialogDescription>
          </DialogHeader>
          {open && <RecipeEditor menuItemId={open.menuItemId} price={open.price} />}
        </DialogContent>
      </Dialog>
    </div>
  );
}
