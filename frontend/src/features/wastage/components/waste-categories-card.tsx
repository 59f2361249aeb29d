// The settings card where the reasons food is lost are kept. Categories are switched off,
// never deleted, so that the records naming them keep their name.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Switch } from '@/components/ui/form-controls';
import { Pencil, Plus } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { SettingsSection } from '@/components/ui/settings-section';
import type { FoodWasteCategory } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useCreateWasteCategory, useToggleWasteCategory, useUpdateWasteCategory, useWasteCategories } from '../hooks';
import { categoryInput } from '../rules';

const failed = (e: unknown) => notify.error(errorMessage(e) || 'Failed to save category');

function EditRow({ category, onDone }: { category: FoodWasteCategory; onDone: () => void }) {
  const update = useUpdateWasteCategory();
  const [name, setName] = useState(category.name);
  const [description, setDescription] = useState(category.description ?? '');
  const save = async () => {
    const input = categoryInput(name, description);
    if (!input) return notify.error('Category name is required');
    try {
      await update.mutateAsync({ id: category.id, input });
      notify.success('Category updated');
      onDone();
    } catch (e) {
      failed(e);
    }
  };
  return (
    <div className="flex flex-wrap items-center gap-2 py-2" data-testid="waste-category-row">
      <Input className="h-11 w-48" aria-label="Name" placeholder="Name" value={name} onChange={(e) => setName(e.target.value)} />
      <Input className="h-11 min-w-0 flex-1" aria-label="Description" placeholder="Description (optional)" value={description} onChange={(e) => setDescription(e.target.value)} />
      <Button className="h-11" onClick={() => void save()}>
        Save
      </Button>
      <Button variant="outline" className="h-11" onClick={onDone}>
        Cancel
      </Button>
    </div>
  );
}

function CategoryRow({ category, onEdit }: { category: FoodWasteCategory; onEdit: () => void }) {
  const toggle = useToggleWasteCategory();
  return (
    <div className="flex items-center gap-3 py-2" data-testid="waste-category-row">
      <div className="min-w-0 flex-1 text-sm">
        <span className={mergeClasses('font-medium', !category.isActive && 'text-muted-foreground line-through')}>{category.name}</span>
        {category.description && <span className="text-muted-foreground">{` — ${category.description}`}</span>}
      </div>
      <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${category.name}`} onClick={onEdit}>
        <Pencil className="h-4 w-4" />
      </Button>
      <Switch checked={category.isActive} aria-label={`${category.name} active`} onCheckedChange={() => toggle.mutate(category.id, { onError: failed })} />
    </div>
  );
}

export function WasteCategoriesCard() {
  const categories = useWasteCategories();
  const [editing, setEditing] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const create = useCreateWasteCategory();
  // The add form's text outlives its closing, so a cancelled name is there the next time.
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const add = async () => {
    const input = categoryInput(name, description);
    if (!input) return notify.error('Category name is required');
    try {
      await create.mutateAsync(input);
      notify.success('Category created');
      setName('');
      setDescription('');
      setAdding(false);
    } catch (e) {
      failed(e);
    }
  };
  return (
    <SettingsSection title="Food Waste Categories" description="Manage the categories used when recording food wastage">
      {categories.isPending ? (
        <p className="text-sm text-muted-foreground">Loading...</p>
      ) : (
        <div className="divide-y" data-testid="waste-categories">
          {(categories.data ?? []).map((c) =>
            editing === c.id ? <EditRow key={c.id} category={c} onDone={() => setEditing(null)} /> : <CategoryRow key={c.id} category={c} onEdit={() => setEditing(c.id)} />,
          )}
        </div>
      )}
      {adding ? (
        <div className="flex flex-wrap items-end gap-2 rounded-md border p-3">
          <label className="space-y-1 text-sm font-medium">
            <span>Name</span>
            <Input className="h-11 w-48" placeholder="Category name" value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="min-w-0 flex-1 space-y-1 text-sm font-medium">
            <span>Description</span>
            <Input className="h-11" placeholder="Optional" value={description} onChange={(e) => setDescription(e.target.value)} />
          </label>
          <Button className="h-11" disabled={create.isPending} onClick={() => void add()}>
            Add
          </Button>
          <Button variant="outline" className="h-11" onClick={() => setAdding(false)}>
            Cancel
          </Button>
        </div>
      ) : (
        <Button variant="outline" className="h-11" onClick={() => setAdding(true)}>
          <Plus className="h-4 w-4" />
          Add Category
        </Button>
      )}
    </SettingsSection>
  );
}
