// The Menu Items tab: the items by group and subcategory, their availability, and the item dialogs.
import { useMemo, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card } from '@/components/ui/card';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Eye, EyeOff, Pencil, Plus, Trash2, TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { MenuItem } from '@/lib/bindings';
import { counted, formatCurrency, isAlcoholCategory } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useActiveKitchenStations } from '@/lib/kitchen-stations';
import { useAllCategories, useAllMenuItems, useDeleteMenuItem, useToggleItemAvailability } from '../../hooks/use-menu-queries';
import { activeChildren, filterItems } from '../../menu-management-rules';
import { selectClass } from './fields';
import { CreateMenuItemDialog, EditMenuItemDialog, type DrinkRecipeChecks, type ItemTab, type RecipeHost } from './item-dialogs';

const noCompleteItems = () => undefined;

export function MenuItemsTab({ recipeHost, drinkRecipes }: { recipeHost?: RecipeHost; drinkRecipes?: DrinkRecipeChecks }) {
  const [groupId, setGroupId] = useState('');
  const [subId, setSubId] = useState('');
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<{ item: MenuItem; tab: ItemTab } | null>(null);
  const [deleting, setDeleting] = useState<MenuItem>();
  const items = useAllMenuItems(subId || undefined);
  const categoriesQuery = useAllCategories();
  const stations = useActiveKitchenStations().data ?? [];
  const toggle = useToggleItemAvailability();
  const remove = useDeleteMenuItem();
  const categories = useMemo(() => categoriesQuery.data ?? [], [categoriesQuery.data]);
  const active = useMemo(() => categories.filter((c) => c.isActive), [categories]);
  const groups = active.filter((c) => !c.parentId);
  const subs = groupId ? activeChildren(categories, groupId) : [];
  const shown = useMemo(() => filterItems(items.data ?? [], categories, groupId, subId, search), [items.data, categories, groupId, subId, search]);
  const completeRecipes = (drinkRecipes?.useCompleteItems ?? noCompleteItems)();
  const stationName = (key: string) => stations.find((s) => s.name === key)?.displayName ?? key;

  if (items.isLoading) return <p className="p-4 text-sm text-muted-foreground">Loading menu items...</p>;
  if (items.isError) return <p className="p-4 text-sm text-red-600">{`Failed to load menu items: ${errorMessage(items.error)}`}</p>;

  const empty = search.trim()
    ? `No items matching "${search}"`
    : subId
      ? 'No items in this category. Add your first item.'
      : 'No menu items yet. Create your first item to get started.';

  return (
    <div className="space-y-3 p-4">
      <div className="flex flex-wrap items-center gap-3">
        <Input className="h-11 w-56" placeholder="Search items..." aria-label="Search items" value={search} onChange={(e) => setSearch(e.target.value)} />
        <select
          aria-label="Group"
          className={mergeClasses(selectClass, 'w-44')}
          value={groupId}
          onChange={(e) => {
            setGroupId(e.target.value);
            setSubId('');
          }}
        >
          <option value="">All Groups</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </select>
        <select aria-label="Subcategory" className={mergeClasses(selectClass, 'w-44')} value={subId} disabled={!groupId || subs.length === 0} onChange={(e) => setSubId(e.target.value)}>
          {!groupId ? (
            <option value="">All Categories</option>
          ) : subs.length === 0 ? (
            <option value="">No subcategories</option>
          ) : (
            <>
              <option value="">All in group</option>
              {subs.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </>
          )}
        </select>
        <span className="text-sm text-muted-foreground">{counted(shown.length, 'item')}</span>
        <Button className="ml-auto h-11" onClick={() => setCreating(true)}>
          <Plus className="h-4 w-4" /> Add Item
        </Button>
      </div>
      {shown.length === 0 ? (
        <Card className="p-6 text-center text-sm text-muted-foreground">{empty}</Card>
      ) : (
        <ul className="space-y-2" aria-label="Menu items">
          {shown.map((item) => {
            const category = categories.find((c) => c.id === item.categoryId);
            const alcoholic = isAlcoholCategory(item.categoryId, active);
            const recipeMissing = item.station === 'bar' && alcoholic && completeRecipes !== undefined && !completeRecipes.has(item.id);
            return (
              <li key={item.id} data-testid="item-row" className={mergeClasses('flex min-h-14 items-center gap-3 rounded-md border bg-card px-3 py-1', !item.isAvailable && 'opacity-50')}>
                <span
                  className={mergeClasses('flex h-4 w-4 shrink-0 items-center justify-center border-2', item.isVeg ? 'border-green-600' : 'border-red-600')}
                  aria-label={item.isVeg ? 'Vegetarian' : 'Non-vegetarian'}
                >
                  <span className={mergeClasses('h-2 w-2 rounded-full', item.isVeg ? 'bg-green-600' : 'bg-red-600')} />
                </span>
                <div className="min-w-0 flex-1">
                  <div className="flex flex-wrap items-center gap-2">
                    <span className="font-medium">{item.name}</span>
                    {item.shortName && <span className="text-sm text-muted-foreground">({item.shortName})</span>}
                    {!item.isAvailable && <Badge variant="outline">Unavailable</Badge>}
                    {recipeMissing && (
                      <Badge variant="outline" className="gap-1 border-amber-500 text-amber-800 dark:text-amber-300" title="Drink recipe not configured for all variants">
                        <TriangleAlert className="h-3 w-3" aria-hidden />
                        Recipe missing
                      </Badge>
                    )}
                  </div>
                  <div className="text-xs text-muted-foreground">
                    {[formatCurrency(item.price), category?.name ?? 'Unknown', alcoholic ? 'VAT (State)' : `Tax: ${item.taxRate}%`, stationName(item.station)].join(' • ')}
                  </div>
                </div>
                <Button
                  variant="ghost"
                  size="icon"
                  className="h-11 w-11"
                  title={item.isAvailable ? 'Mark Unavailable' : 'Mark Available'}
                  aria-label={item.isAvailable ? `Mark ${item.name} unavailable` : `Mark ${item.name} available`}
                  onClick={() =>
                    toggle.mutate(item.id, { onError: (e) => notify.error('Failed to toggle availability', { description: errorMessage(e) || 'Unknown error' }) })
                  }
                >
                  {item.isAvailable ? <Eye className="h-4 w-4" /> : <EyeOff className="h-4 w-4" />}
                </Button>
                <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${item.name}`} onClick={() => setEditing({ item, tab: 'details' })}>
                  <Pencil className="h-4 w-4" />
                </Button>
                <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${item.name}`} onClick={() => setDeleting(item)}>
                  <Trash2 className="h-4 w-4" />
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <CreateMenuItemDialog
        open={creating}
        onClose={() => setCreating(false)}
        categories={categories}
        stations={stations}
        defaultCategoryId={subId || undefined}
        onCreatedLiquor={(item) => setEditing({ item, tab: 'recipe' })}
      />
      <EditMenuItemDialog
        item={editing?.item ?? null}
        firstTab={editing?.tab ?? 'details'}
        onClose={() => setEditing(null)}
        categories={categories}
        stations={stations}
        recipeHost={recipeHost}
        drinkRecipes={drinkRecipes}
      />
      <ConfirmDialog
        open={deleting !== undefined}
        onClose={() => setDeleting(undefined)}
        title="Delete Menu Item"
        description={`Are you sure you want to delete "${deleting?.name ?? ''}"? This will mark the item as unavailable. It will no longer appear on the billing screen but historical orders will be preserved.`}
        confirmText="Delete"
        variant="destructive"
        loading={remove.isPending}
        onConfirm={async () => {
          if (!deleting) return;
          try {
            await remove.mutateAsync(deleting.id);
            setDeleting(undefined);
          } catch (e) {
            notify.error('Failed to delete item', { description: errorMessage(e) || 'Unknown error' });
          }
        }}
      />
    </div>
  );
}
