// The Variants and Add-ons tabs of the item editor: a list with an add form and edits in place.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Switch } from '@/components/ui/form-controls';
import { Check, Eye, EyeOff, Pencil, Plus, Trash2, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { ItemAddon, ItemVariant } from '@/lib/bindings';
import { formatContext, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import {
  useAllItemAddons,
  useAllItemVariants,
  useCreateAddon,
  useCreateVariant,
  useDeleteAddon,
  useDeleteVariant,
  useToggleAddon,
  useToggleVariant,
  useUpdateAddon,
  useUpdateVariant,
} from '../../hooks/use-menu-queries';
import { addonGroups, decimalOrZero, wholeOr } from '../../menu-management-rules';
import { Field } from './fields';

const failure = (title: string, e: unknown) => notify.error(title, { description: errorMessage(e) || 'Unknown error' });

/** The add form's draft and the row being edited in place, with their save calls; a refused save keeps the form. */
function useOptionDrafts<D>(empty: D, noun: string, create: (d: D) => Promise<unknown>, update: (id: string, d: D) => Promise<unknown>) {
  const [adding, setAdding] = useState(false);
  const [draft, setDraft] = useState<D>(empty);
  const [editing, setEditing] = useState<{ id: string; draft: D }>();
  const add = async () => {
    try {
      await create(draft);
      setAdding(false);
      setDraft(empty);
    } catch (e) {
      failure(`Failed to create ${noun}`, e);
    }
  };
  const save = async () => {
    if (!editing) return;
    try {
      await update(editing.id, editing.draft);
      setEditing(undefined);
    } catch (e) {
      failure(`Failed to update ${noun}`, e);
    }
  };
  return { adding, setAdding, draft, setDraft, editing, setEditing, add, save };
}

/** A variant's or add-on's row buttons: hide or show it, edit it, delete it. */
function OptionRowActions({ name, active, busy, onToggle, onEdit, onDelete }: {
  name: string;
  active: boolean;
  busy: boolean;
  onToggle: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  return (
    <>
      <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={active ? `Hide ${name}` : `Show ${name}`} disabled={busy} onClick={onToggle}>
        {active ? <Eye className="h-4 w-4" /> : <EyeOff className="h-4 w-4" />}
      </Button>
      <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${name}`} onClick={onEdit}>
        <Pencil className="h-4 w-4" />
      </Button>
      <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${name}`} onClick={onDelete}>
        <Trash2 className="h-4 w-4" />
      </Button>
    </>
  );
}

/** Asks before a variant or add-on is deleted; a refused delete keeps the dialog open. */
function DeleteOptionDialog({ title, deleting, onClose, onDelete, failureText }: {
  title: string;
  deleting: { id: string; name: string } | undefined;
  onClose: () => void;
  onDelete: (id: string) => Promise<unknown>;
  failureText: string;
}) {
  return (
    <ConfirmDialog
      open={deleting !== undefined}
      onClose={onClose}
      title={title}
      description={`Are you sure you want to delete "${deleting?.name ?? ''}"? This cannot be undone.`}
      confirmText="Delete"
      variant="destructive"
      onConfirm={async () => {
        if (!deleting) return;
        try {
          await onDelete(deleting.id);
          onClose();
        } catch (e) {
          failure(failureText, e);
        }
      }}
    />
  );
}

interface VariantDraft {
  name: string;
  modifier: string;
  isDefault: boolean;
}

function VariantFields({ draft, onChange, onSave, onCancel, saving }: { draft: VariantDraft; onChange: (d: VariantDraft) => void; onSave: () => void; onCancel: () => void; saving: boolean }) {
  return (
    <div className="space-y-3 rounded-md border p-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <Field id="variant-name" label="Name">
          <Input id="variant-name" className="h-11" placeholder="e.g., Large" value={draft.name} onChange={(e) => onChange({ ...draft, name: e.target.value })} />
        </Field>
        <Field id="variant-modifier" label={`Price Modifier (${formatContext.displaySymbol})`}>
          <Input
            id="variant-modifier"
            className="h-11"
            type="number"
            placeholder="e.g., 50 or -20"
            value={draft.modifier}
            onChange={(e) => onChange({ ...draft, modifier: e.target.value })}
          />
        </Field>
      </div>
      <label className="flex min-h-11 items-center gap-2 text-sm">
        <Switch checked={draft.isDefault} aria-label="Default variant" onCheckedChange={(isDefault) => onChange({ ...draft, isDefault })} /> Default variant
      </label>
      <div className="flex justify-end gap-2">
        <Button variant="outline" className="h-11" onClick={onCancel}>
          <X className="h-4 w-4" /> Cancel
        </Button>
        <Button className="h-11" disabled={!draft.name.trim() || saving} onClick={onSave}>
          <Check className="h-4 w-4" /> Save
        </Button>
      </div>
    </div>
  );
}

const EMPTY_VARIANT: VariantDraft = { name: '', modifier: '', isDefault: false };
const variantInput = (d: VariantDraft) => ({ name: d.name.trim(), priceModifier: decimalOrZero(d.modifier), isDefault: d.isDefault });

export function ItemVariantsTab({ itemId, basePrice }: { itemId: string; basePrice: number }) {
  const variants = useAllItemVariants(itemId);
  const create = useCreateVariant();
  const update = useUpdateVariant();
  const remove = useDeleteVariant();
  const toggle = useToggleVariant();
  const [deleting, setDeleting] = useState<ItemVariant>();
  const { adding, setAdding, draft, setDraft, editing, setEditing, add, save } = useOptionDrafts(
    EMPTY_VARIANT,
    'variant',
    (d) => create.mutateAsync({ itemId, ...variantInput(d) }),
    (id, d) => update.mutateAsync({ id, itemId, input: variantInput(d) }),
  );

  if (variants.isLoading) return <p className="text-sm text-muted-foreground">Loading variants...</p>;
  const list = variants.data ?? [];
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between gap-2">
        <p className="text-sm text-muted-foreground">Add size or portion variants (e.g., Small, Medium, Large)</p>
        {!adding && (
          <Button className="h-11" onClick={() => setAdding(true)}>
            <Plus className="h-4 w-4" /> Add Variant
          </Button>
        )}
      </div>
      {adding && <VariantFields draft={draft} onChange={setDraft} onSave={() => void add()} onCancel={() => setAdding(false)} saving={create.isPending} />}
      {list.length === 0 && !adding && <p className="text-sm text-muted-foreground">No variants. Items without variants use the base price only.</p>}
      <ul className="space-y-2">
        {list.map((v) =>
          editing?.id === v.id ? (
            <li key={v.id}>
              <VariantFields
                draft={editing.draft}
                onChange={(d) => setEditing({ id: v.id, draft: d })}
                onSave={() => void save()}
                onCancel={() => setEditing(undefined)}
                saving={update.isPending}
              />
            </li>
          ) : (
            <li
              key={v.id}
              data-testid="variant-row"
              className={mergeClasses('flex min-h-14 items-center gap-2 rounded-md border px-3 py-1', v.isDefault && 'border-primary', !v.isActive && 'opacity-50')}
            >
              <div className="flex-1">
                <div className="flex items-center gap-2">
                  <span className="font-medium">{v.name}</span>
                  {v.isDefault && <Badge>Default</Badge>}
                  {!v.isActive && <Badge variant="outline">Hidden</Badge>}
                </div>
                <div className="text-xs text-muted-foreground">
                  {`${v.priceModifier >= 0 ? '+' : ''}${formatContext.displaySymbol}${v.priceModifier.toFixed(2)} (Total: ${formatCurrency(basePrice + v.priceModifier)})`}
                </div>
              </div>
              <OptionRowActions
                name={v.name}
                active={v.isActive}
                busy={toggle.isPending}
                onToggle={() => toggle.mutate({ id: v.id, itemId })}
                onEdit={() => setEditing({ id: v.id, draft: { name: v.name, modifier: String(v.priceModifier), isDefault: v.isDefault } })}
                onDelete={() => setDeleting(v)}
              />
            </li>
          ),
        )}
      </ul>
      <DeleteOptionDialog
        title="Delete Variant"
        deleting={deleting}
        onClose={() => setDeleting(undefined)}
        onDelete={(id) => remove.mutateAsync({ id, itemId })}
        failureText="Failed to delete variant"
      />
    </div>
  );
}

interface AddonDraft {
  name: string;
  price: string;
  group: string;
  max: string;
}
const EMPTY_ADDON: AddonDraft = { name: '', price: '', group: '', max: '1' };

function AddonFields({ draft, onChange, onSave, onCancel, saving }: { draft: AddonDraft; onChange: (d: AddonDraft) => void; onSave: () => void; onCancel: () => void; saving: boolean }) {
  return (
    <div className="space-y-3 rounded-md border p-3">
      <div className="grid gap-3 sm:grid-cols-2">
        <Field id="addon-name" label="Name">
          <Input id="addon-name" className="h-11" placeholder="e.g., Extra Cheese" value={draft.name} onChange={(e) => onChange({ ...draft, name: e.target.value })} />
        </Field>
        <Field id="addon-price" label={`Price (${formatContext.displaySymbol})`}>
          <Input id="addon-price" className="h-11" type="number" min={0} placeholder="e.g., 30" value={draft.price} onChange={(e) => onChange({ ...draft, price: e.target.value })} />
        </Field>
        <Field id="addon-group" label="Group (optional)">
          <Input id="addon-group" className="h-11" placeholder="e.g., Toppings, Sauces" value={draft.group} onChange={(e) => onChange({ ...draft, group: e.target.value })} />
        </Field>
        <Field id="addon-max" label="Max Selection">
          <Input id="addon-max" className="h-11" type="number" min={1} value={draft.max} onChange={(e) => onChange({ ...draft, max: e.target.value })} />
        </Field>
      </div>
      <div className="flex justify-end gap-2">
        <Button variant="outline" className="h-11" onClick={onCancel}>
          <X className="h-4 w-4" /> Cancel
        </Button>
        <Button className="h-11" disabled={!draft.name.trim() || saving} onClick={onSave}>
          <Check className="h-4 w-4" /> Save
        </Button>
      </div>
    </div>
  );
}

function addonInput(d: AddonDraft) {
  const group = d.group.trim();
  return { name: d.name.trim(), price: decimalOrZero(d.price), ...(group ? { addonGroup: group } : {}), maxSelection: wholeOr(d.max, 1) };
}

export function ItemAddonsTab({ itemId }: { itemId: string }) {
  const addons = useAllItemAddons(itemId);
  const create = useCreateAddon();
  const update = useUpdateAddon();
  const remove = useDeleteAddon();
  const toggle = useToggleAddon();
  const [deleting, setDeleting] = useState<ItemAddon>();
  const { adding, setAdding, draft, setDraft, editing, setEditing, add, save } = useOptionDrafts(
    EMPTY_ADDON,
    'addon',
    (d) => create.mutateAsync({ itemId, ...addonInput(d) }),
    (id, d) => update.mutateAsync({ id, itemId, input: addonInput(d) }),
  );

  if (addons.isLoading) return <p className="text-sm text-muted-foreground">Loading add-ons...</p>;
  const list = addons.data ?? [];
  return (
    <div className="space-y-3">
      <div className="flex items-center justify-between gap-2">
        <p className="text-sm text-muted-foreground">Add extras or customizations (e.g., Extra Cheese, Toppings)</p>
        {!adding && (
          <Button className="h-11" onClick={() => setAdding(true)}>
            <Plus className="h-4 w-4" /> Add Add-on
          </Button>
        )}
      </div>
      {adding && <AddonFields draft={draft} onChange={setDraft} onSave={() => void add()} onCancel={() => setAdding(false)} saving={create.isPending} />}
      {list.length === 0 && !adding && <p className="text-sm text-muted-foreground">No add-ons. Add extras that customers can select when ordering.</p>}
      {addonGroups(list).map((g) => (
        <section key={g.name} className="space-y-2">
          <h4 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{g.name}</h4>
          <ul className="space-y-2">
            {g.addons.map((a) =>
              editing?.id === a.id ? (
                <li key={a.id}>
                  <AddonFields
                    draft={editing.draft}
                    onChange={(d) => setEditing({ id: a.id, draft: d })}
                    onSave={() => void save()}
                    onCancel={() => setEditing(undefined)}
                    saving={update.isPending}
                  />
                </li>
              ) : (
                <li key={a.id} data-testid="addon-row" className={mergeClasses('flex min-h-14 items-center gap-2 rounded-md border px-3 py-1', !a.isActive && 'opacity-50')}>
                  <div className="flex-1">
                    <div className="flex items-center gap-2">
                      <span className="font-medium">{a.name}</span>
                      {!a.isActive && <Badge variant="outline">Hidden</Badge>}
                    </div>
                    <div className="text-xs text-muted-foreground">
                      {`+${formatCurrency(a.price)}`}
                      {a.maxSelection > 1 && ` (Max: ${a.maxSelection})`}
                    </div>
                  </div>
                  <OptionRowActions
                    name={a.name}
                    active={a.isActive}
                    busy={toggle.isPending}
                    onToggle={() => toggle.mutate({ id: a.id, itemId })}
                    onEdit={() => setEditing({ id: a.id, draft: { name: a.name, price: String(a.price), group: a.addonGroup ?? '', max: String(a.maxSelection) } })}
                    onDelete={() => setDeleting(a)}
                  />
                </li>
              ),
            )}
          </ul>
        </section>
      ))}
      <DeleteOptionDialog
        title="Delete Add-on"
        deleting={deleting}
        onClose={() => setDeleting(undefined)}
        onDelete={(id) => remove.mutateAsync({ id, itemId })}
        failureText="Failed to delete addon"
      />
    </div>
  );
}
