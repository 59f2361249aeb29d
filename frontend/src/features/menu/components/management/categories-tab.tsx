// The Categories tab: the group tree, its search, and moves between groups by drag and drop.
import { useMemo, useRef, useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card } from '@/components/ui/card';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { ChevronRight, GripVertical, Pencil, Plus, Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { Category } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useQueryClient } from '@tanstack/react-query';
import { menuQueryKeys } from '@/lib/menu';
import { useAllCategories, useDeleteCategory, useUpdateCategory } from '../../hooks/use-menu-queries';
import { TOP_LEVEL, categoryRows, childrenOf, dropOutcome, searchCategoryRows, type CategoryRowData } from '../../menu-management-rules';
import { CategoryDialog } from './category-dialog';

function taxNote(c: Category): string | null {
  if (c.isAlcohol) return 'VAT (State)';
  if (c.taxRate !== null) return `Tax: ${c.taxRate}%`;
  return null;
}

export function CategoriesTab() {
  const query = useAllCategories();
  const update = useUpdateCategory();
  const remove = useDeleteCategory();
  const queryClient = useQueryClient();
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<Category>();
  const [deleting, setDeleting] = useState<Category>();
  const [dragging, setDragging] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const draggedId = useRef<string | null>(null);

  const categories = useMemo(() => query.data ?? [], [query.data]);
  const rows = useMemo(() => searchCategoryRows(categoryRows(categories), search), [categories, search]);
  const searching = search.trim() !== '';

  if (query.isLoading) return <p className="p-4 text-sm text-muted-foreground">Loading categories...</p>;
  if (query.isError) return <p className="p-4 text-sm text-red-600">{`Failed to load categories: ${errorMessage(query.error)}`}</p>;

  const draggedCategory = categories.find((c) => c.id === dragging);
  const allowedOn = (target: Category) =>
    draggedCategory !== undefined && !target.parentId && target.id !== draggedCategory.id && childrenOf(categories, draggedCategory.id).length === 0 && draggedCategory.parentId !== target.id;

  const drop = async (targetId: string) => {
    const id = draggedId.current;
    draggedId.current = null;
    setDragging(null);
    setOver(null);
    if (!id) return;
    const outcome = dropOutcome(categories, id, targetId, searching);
    if (outcome.kind === 'none') return;
    if (outcome.kind === 'refuse') return void notify.error(outcome.message);
    try {
      await update.mutateAsync({ id, input: { parentId: outcome.parentId } });
      notify.success(outcome.message);
    } catch (e) {
      notify.error('Failed to move category', { description: errorMessage(e) || 'Unknown error' });
      void queryClient.invalidateQueries({ queryKey: menuQueryKeys.categories });
      void queryClient.invalidateQueries({ queryKey: menuQueryKeys.allCategories });
    }
  };

  const dropHandlers = (targetId: string, allowed: boolean) => ({
    onDragOver: (e: React.DragEvent) => {
      e.preventDefault();
      if (allowed) setOver(targetId);
    },
    onDragLeave: () => setOver((o) => (o === targetId ? null : o)),
    onDrop: (e: React.DragEvent) => {
      e.preventDefault();
      void drop(targetId);
    },
  });

  // The keyboard's drag: Enter or Space on a handle picks the row up, the arrows choose where
  // it would go (only the places a drop is allowed), Enter drops it and Escape puts it back.
  const keyTargets = (c: Category) => [
    ...(c.parentId && !searching ? [TOP_LEVEL] : []),
    ...categories.filter((t) => !t.parentId && t.id !== c.id && t.id !== c.parentId && childrenOf(categories, c.id).length === 0).map((t) => t.id),
  ];
  const keyMove = (e: React.KeyboardEvent, c: Category) => {
    const picked = dragging === c.id;
    if (!picked) {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      draggedId.current = c.id;
      setDragging(c.id);
      setOver(keyTargets(c)[0] ?? null);
      return;
    }
    const targets = keyTargets(c);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!targets.length) return;
      const at = over ? targets.indexOf(over) : -1;
      setOver(targets[(at + (e.key === 'ArrowDown' ? 1 : targets.length - 1)) % targets.length]);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (over) void drop(over);
      else if (childrenOf(categories, c.id).length > 0) void drop(categories.find((t) => !t.parentId && t.id !== c.id)?.id ?? '');
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      draggedId.current = null;
      setDragging(null);
      setOver(null);
    }
  };
  const overName = over === TOP_LEVEL ? 'the top level' : categories.find((t) => t.id === over)?.name;

  const row = ({ category: c, isChild, parentName }: CategoryRowData) => {
    const note = taxNote(c);
    const isGroup = childrenOf(categories, c.id).length > 0;
    const target = !c.parentId && c.id !== dragging;
    return (
      <li
        key={c.id}
        data-testid="category-row"
        draggable
        onDragStart={(e) => {
          draggedId.current = c.id;
          e.dataTransfer.effectAllowed = 'move';
          e.dataTransfer.setData('text/plain', c.id);
          setDragging(c.id);
        }}
        onDragEnd={() => {
          draggedId.current = null;
          setDragging(null);
          setOver(null);
        }}
        {...(target ? dropHandlers(c.id, allowedOn(c)) : {})}
        className={mergeClasses(
          'flex min-h-14 items-center gap-2 rounded-md border bg-card px-2 py-1',
          isChild && 'ml-8 border-l-4',
          !c.isActive && 'opacity-50',
          dragging === c.id && 'opacity-40',
          over === c.id && 'border-primary bg-primary/10',
        )}
      >
        <button
          type="button"
          className="inline-flex h-11 w-8 cursor-grab items-center justify-center rounded text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring"
          aria-label={`Move ${c.name}`}
          aria-pressed={dragging === c.id}
          onKeyDown={(e) => keyMove(e, c)}
        >
          <GripVertical className="h-4 w-4" aria-hidden />
        </button>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            {isChild && <ChevronRight className="h-3 w-3 text-muted-foreground" aria-hidden />}
            <span className={isChild ? 'text-sm font-medium' : 'font-semibold'}>{c.name}</span>
            {c.shortName && <span className="text-sm text-muted-foreground">({c.shortName})</span>}
            {isGroup && <Badge variant="secondary">Group</Badge>}
            {!c.isActive && <Badge variant="outline">Inactive</Badge>}
          </div>
          {(isChild || note) && (
            <div className="flex gap-3 text-xs text-muted-foreground">
              {isChild && <span>{`Under: ${parentName}`}</span>}
              {note && <span>{note}</span>}
            </div>
          )}
        </div>
        <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${c.name}`} onClick={() => setEditing(c)}>
          <Pencil className="h-4 w-4" />
        </Button>
        <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${c.name}`} onClick={() => setDeleting(c)}>
          <Trash2 className="h-4 w-4" />
        </Button>
      </li>
    );
  };

  return (
    <div className="space-y-3 p-4">
      <div className="flex flex-wrap items-center gap-3">
        <Input className="h-11 max-w-xs" placeholder="Search categories..." aria-label="Search categories" value={search} onChange={(e) => setSearch(e.target.value)} />
        <span className="text-sm text-muted-foreground">{`${rows.length} categories`}</span>
        <Button className="ml-auto h-11" onClick={() => setCreating(true)}>
          <Plus className="h-4 w-4" /> Add Category
        </Button>
      </div>
      {draggedCategory?.parentId && !searching && (
        <div
          data-testid="top-level-drop-zone"
          {...dropHandlers(TOP_LEVEL, true)}
          className={mergeClasses('flex h-14 items-center justify-center rounded-md border-2 border-dashed text-sm text-muted-foreground', over === TOP_LEVEL && 'border-primary bg-primary/10')}
        >
          Drop here to make top-level
        </div>
      )}
      <p className="sr-only" aria-live="polite">
        {draggedCategory ? `Moving ${draggedCategory.name}${overName ? `, over ${overName}` : ''}. Arrows choose, Enter drops, Escape cancels.` : ''}
      </p>
      {rows.length === 0 ? (
        <Card className="p-6 text-center text-sm text-muted-foreground">
          {searching ? `No categories matching "${search}"` : 'No categories yet. Create your first category to get started.'}
        </Card>
      ) : (
        <ul className="space-y-2" aria-label="Categories">
          {rows.map(row)}
        </ul>
      )}
      <CategoryDialog open={creating} onClose={() => setCreating(false)} categories={categories} />
      <CategoryDialog open={editing !== undefined} onClose={() => setEditing(undefined)} categories={categories} editing={editing} />
      <ConfirmDialog
        open={deleting !== undefined}
        onClose={() => setDeleting(undefined)}
        title="Delete Category"
        description={`Are you sure you want to delete "${deleting?.name ?? ''}"? This will mark the category as inactive. Items in this category will remain but won't be visible on the billing screen.`}
        confirmText="Delete"
        variant="destructive"
        loading={remove.isPending}
        onConfirm={async () => {
          if (!deleting) return;
          try {
            await remove.mutateAsync(deleting.id);
            setDeleting(undefined);
          } catch (e) {
            notify.error('Failed to delete category', { description: errorMessage(e) || 'Unknown error' });
          }
        }}
      />
    </div>
  );
}
