// The menu side of the billing screen: categories, search and the grid of tiles.
import { memo, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { Button } from '@/components/ui/button';
import { Search, TriangleAlert, X } from '@/components/ui/icons';
import { useCategories, useMenuItems, useMenuSearch } from '@/lib/menu';
import type { Category, MenuItem } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { mergeClasses } from '@/lib/utils';

interface Props {
  carryOut: boolean;
  liquorCategoryIds: Set<string>;
  searchRef: RefObject<HTMLInputElement | null>;
  onPick: (item: MenuItem) => void;
  /** A liquor item that cannot be sold until its drink recipe is configured. */
  recipeMissing?: (item: MenuItem) => boolean;
  /** Hands the screen the tiles in view, for the 1 to 9 keys. */
  onVisibleItems: (items: MenuItem[]) => void;
}

const Tile = memo(function Tile({ item, index, onPick, recipeMissing }: { item: MenuItem; index: number; onPick: (item: MenuItem) => void; recipeMissing?: boolean }) {
  return (
    <button
      type="button"
      onClick={() => onPick(item)}
      // Tiles out of view skip layout and paint, so that a long menu stays quick to redraw.
      className={mergeClasses(
        'flex min-h-20 min-w-0 flex-col [contain-intrinsic-size:auto_5rem] [content-visibility:auto] justify-between rounded-lg border bg-card p-2.5 text-left shadow-sm transition-colors hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring',
        recipeMissing && 'border-2 border-amber-500',
      )}
      data-testid="menu-tile"
      data-recipe-missing={recipeMissing || undefined}
    >
      <span className="flex min-w-0 items-start gap-1.5">
        <span className={mergeClasses('mt-1.5 inline-block h-2.5 w-2.5 shrink-0 rounded-full', item.isVeg ? 'bg-green-600' : 'bg-red-600')} aria-label={item.isVeg ? 'Vegetarian' : 'Non-vegetarian'} />
        <span className="line-clamp-2 min-w-0 break-words font-medium leading-snug">{item.name}</span>
        {recipeMissing && (
          <span className="ml-auto shrink-0 text-amber-600" title="No drink recipe configured" aria-label="No drink recipe configured" role="img">
            <TriangleAlert className="h-4 w-4" />
          </span>
        )}
      </span>
      <span className="mt-1 flex items-center justify-between gap-1">
        <span className="text-sm font-semibold text-primary">{formatCurrency(item.price)}</span>
        {index < 9 && <kbd className="rounded border px-1 text-xs text-muted-foreground">{index + 1}</kbd>}
      </span>
    </button>
  );
});

function hasSellable(categoryId: string, items: MenuItem[], categories: Category[], liquor: Set<string>): boolean {
  const ids = new Set([categoryId, ...categories.filter((c) => c.parentId === categoryId).map((c) => c.id)]);
  return items.some((i) => ids.has(i.categoryId) && i.isAvailable && !liquor.has(i.categoryId));
}

/** The category Alt+Left (-1) or Alt+Right (+1) moves to, "All" (undefined) between the ends. */
export function stepCategory(ids: readonly string[], current: string | undefined, step: 1 | -1): string | undefined {
  const ring = [undefined, ...ids];
  const at = Math.max(0, ring.indexOf(current));
  return ring[(at + step + ring.length) % ring.length];
}

export const MenuPanel = memo(function MenuPanel({ carryOut, liquorCategoryIds, searchRef, onPick, recipeMissing, onVisibleItems }: Props) {
  const categoriesQuery = useCategories();
  const categories = useMemo(() => (categoriesQuery.data ?? []).filter((c) => c.isActive), [categoriesQuery.data]);
  const [parentId, setParentId] = useState<string>();
  const [childId, setChildId] = useState<string>();
  const [search, setSearch] = useState('');
  const query = useDebouncedValue(search.trim(), 300);
  const searching = query.length >= 2;

  const allItems = useMenuItems();
  const itemsQuery = useMenuItems(childId, childId ? undefined : parentId);
  const searchQuery = useMenuSearch(query);

  const topLevel = useMemo(() => {
    const tops = categories.filter((c) => !c.parentId);
    if (!carryOut) return tops;
    return tops.filter((c) => hasSellable(c.id, allItems.data ?? [], categories, liquorCategoryIds));
  }, [categories, carryOut, allItems.data, liquorCategoryIds]);
  const children = parentId ? categories.filter((c) => c.parentId === parentId) : [];
  const parent = categories.find((c) => c.id === parentId);

  // A category with nothing sellable for this order type is left.
  useEffect(() => {
    if (parentId && !topLevel.some((c) => c.id === parentId)) {
      setParentId(undefined);
      setChildId(undefined);
    }
  }, [topLevel, parentId]);

  const source = searching ? searchQuery : itemsQuery;
  const shown = useMemo(() => {
    const hideLiquor = carryOut || (!parentId && !childId && !searching);
    return (source.data ?? []).filter((i) => i.isAvailable && !(hideLiquor && liquorCategoryIds.has(i.categoryId)));
  }, [source.data, carryOut, parentId, childId, searching, liquorCategoryIds]);

  const visibleRef = useRef(onVisibleItems);
  visibleRef.current = onVisibleItems;
  useEffect(() => {
    visibleRef.current(shown);
  }, [shown]);

  const choose = (id: string | undefined) => {
    setParentId(id);
    setChildId(undefined);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.altKey || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return;
      if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return;
      e.preventDefault();
      setParentId((current) => stepCategory(topLevel.map((c) => c.id), current, e.key === 'ArrowRight' ? 1 : -1));
      setChildId(undefined);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [topLevel]);

  const categoryButton = (label: string, active: boolean, onClick: () => void, key?: string) => (
    <button
      key={key ?? label}
      type="button"
      onClick={onClick}
      className={mergeClasses('min-h-11 w-full rounded-md px-3 py-2 text-left text-sm font-medium', active ? 'bg-primary text-primary-foreground' : 'hover:bg-accent')}
    >
      {label}
    </button>
  );

  return (
    <div className="flex min-h-0 flex-1">
      <nav className="flex w-36 shrink-0 xl:w-44 flex-col gap-1 overflow-y-auto border-r p-2" aria-label="Categories">
        {parent && children.length > 0 ? (
          <>
            {categoryButton('Back', false, () => choose(undefined), 'back')}
            {categoryButton(`All ${parent.name}`, !childId, () => setChildId(undefined), 'all-parent')}
            {children.map((c) => categoryButton(c.name, childId === c.id, () => setChildId(c.id), c.id))}
          </>
        ) : (
          <>
            {categoryButton('All', !parentId, () => choose(undefined), 'all')}
            {topLevel.map((c) => categoryButton(c.name, parentId === c.id, () => choose(c.id), c.id))}
          </>
        )}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="relative border-b p-2">
          <Search className="pointer-events-none absolute left-5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <input
            ref={searchRef}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="Search menu items... [F2]"
            aria-label="Search menu items"
            className="h-11 w-full rounded-md border bg-background pl-9 pr-11 text-sm"
          />
          {search && (
            <Button variant="ghost" size="icon" className="absolute right-2 top-1/2 h-11 w-11 -translate-y-1/2" aria-label="Clear search" onClick={() => setSearch('')}>
              <X className="h-4 w-4" />
            </Button>
          )}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto overscroll-contain p-2" data-testid="menu-grid">
          {source.isLoading ? (
            <p className="p-6 text-center text-muted-foreground">{searching ? 'Loading...' : 'Loading menu...'}</p>
          ) : shown.length === 0 ? (
            <p className="p-6 text-center text-muted-foreground">{searching ? `No items found for "${query}"` : 'No menu items available'}</p>
          ) : (
            <div className="grid grid-cols-4 gap-2">
              {shown.map((item, i) => (
                <Tile key={item.id} item={item} index={i} onPick={onPick} recipeMissing={recipeMissing?.(item)} />
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
});
