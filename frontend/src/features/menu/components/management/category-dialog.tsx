// The create and edit dialogs of a category: one form, two submits.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import type { Category } from '@/lib/bindings';
import { errorMessage } from '@/lib/utils';
import { useCreateCategory, useUpdateCategory } from '../../hooks/use-menu-queries';
import { EMPTY_CATEGORY_FORM, candidateParents, categoryInput, type CategoryForm } from '../../menu-management-rules';
import { ErrorLine, Field, SwitchField, selectClass } from './fields';

function formOf(c: Category): CategoryForm {
  return {
    name: c.name,
    shortName: c.shortName ?? '',
    taxRate: c.taxRate === null ? '' : String(c.taxRate),
    parentId: c.parentId ?? '',
    isActive: c.isActive,
    isAlcohol: c.isAlcohol,
  };
}

/** `editing` absent: the create dialog. */
export function CategoryDialog({ open, onClose, categories, editing }: { open: boolean; onClose: () => void; categories: Category[]; editing?: Category }) {
  const create = useCreateCategory();
  const update = useUpdateCategory();
  const [form, setForm] = useState<CategoryForm>(EMPTY_CATEGORY_FORM);
  const [error, setError] = useState<string>();
  useEffect(() => {
    if (!open) return;
    setForm(editing ? formOf(editing) : EMPTY_CATEGORY_FORM);
    setError(undefined);
  }, [open, editing]);
  const set = (patch: Partial<CategoryForm>) => setForm((f) => ({ ...f, ...patch }));
  const busy = create.isPending || update.isPending;
  const parents = candidateParents(categories, editing);

  const submit = async () => {
    setError(undefined);
    const result = categoryInput(form, Boolean(editing));
    if ('error' in result) return setError(result.error);
    try {
      if (editing) await update.mutateAsync({ id: editing.id, input: result.input });
      else await create.mutateAsync(result.input);
      onClose();
    } catch (e) {
      setError(errorMessage(e) || (editing ? 'Failed to update category' : 'Failed to create category'));
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogHeader>
          <DialogTitle>{editing ? 'Edit Category' : 'Create Category'}</DialogTitle>
          <DialogDescription className="sr-only">Category name, tax and group</DialogDescription>
        </DialogHeader>
        <form
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <Field id="category-name" label="Name *">
            <Input id="category-name" autoFocus className="h-11" placeholder="e.g., Starters, Main Course" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id="category-short" label="Short Name (for KOT)">
            <Input id="category-short" className="h-11" maxLength={10} placeholder="e.g., STR, MC" value={form.shortName} onChange={(e) => set({ shortName: e.target.value })} />
          </Field>
          {!form.isAlcohol && (
            <Field id="category-tax" label="Tax Rate (%)" hint="Leave empty to use item-level tax rates">
              <Input
                id="category-tax"
                className="h-11"
                type="number"
                min={0}
                max={100}
                step={0.1}
                placeholder="e.g., 5, 12, 18"
                value={form.taxRate}
                onChange={(e) => set({ taxRate: e.target.value })}
              />
            </Field>
          )}
          <Field id="category-parent" label="Parent Category">
            <select id="category-parent" className={selectClass} value={form.parentId} onChange={(e) => set({ parentId: e.target.value })}>
              <option value="">None (Top Level)</option>
              {parents.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
          </Field>
          <SwitchField label="Active" checked={form.isActive} onChange={(isActive) => set({ isActive })} />
          <SwitchField
            label="Alcohol Category"
            hint="Items in this category will be taxed with state VAT instead of GST"
            checked={form.isAlcohol}
            onChange={(isAlcohol) => set({ isAlcohol })}
          />
          <ErrorLine>{error}</ErrorLine>
          <DialogFooter>
            <Button type="button" variant="outline" className="h-11" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" className="h-11" disabled={busy}>
              {editing ? (busy ? 'Saving...' : 'Save Changes') : busy ? 'Creating...' : 'Create'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
