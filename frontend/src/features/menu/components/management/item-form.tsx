// The item form shared by the create dialog and the Details tab of the edit dialog.
import { Checkbox } from '@/components/ui/form-controls';
import { Input, Textarea } from '@/components/ui/input';
import type { Category, KitchenStation } from '@/lib/bindings';
import { formatContext, isAlcoholCategory } from '@/lib/format';
import { ALLERGENS, activeChildren, type ItemForm } from '../../menu-management-rules';
import { Field, SwitchField, selectClass } from './fields';

const TAX_RATES = ['0', '5', '12', '18', '28'];

export function ItemFormFields({
  form,
  onChange,
  categories,
  stations,
  editing,
}: {
  form: ItemForm;
  onChange: (patch: Partial<ItemForm>) => void;
  categories: Category[];
  stations: KitchenStation[];
  editing: boolean;
}) {
  const active = categories.filter((c) => c.isActive);
  const groups = active.filter((c) => !c.parentId);
  const subs = form.groupId ? activeChildren(categories, form.groupId) : [];
  const group = categories.find((c) => c.id === form.groupId);
  const alcoholic = isAlcoholCategory(form.categoryId, active);
  const chooseGroup = (groupId: string) => onChange({ groupId, categoryId: groupId && activeChildren(categories, groupId).length === 0 ? groupId : '' });

  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <Field id="item-group" label="Group *">
        <select id="item-group" className={selectClass} value={form.groupId} onChange={(e) => chooseGroup(e.target.value)}>
          <option value="">Select a group</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </select>
      </Field>
      <Field id="item-category" label="Category *">
        <select
          id="item-category"
          className={selectClass}
          value={form.categoryId}
          disabled={!form.groupId || subs.length === 0}
          onChange={(e) => onChange({ categoryId: e.target.value })}
        >
          {!form.groupId ? (
            <option value="">Select a group first</option>
          ) : subs.length === 0 ? (
            <option value={form.groupId}>{group?.name}</option>
          ) : (
            <>
              <option value="">Select a category</option>
              {subs.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </>
          )}
        </select>
      </Field>
      <Field id="item-name" label="Name *">
        <Input id="item-name" className="h-11" placeholder="e.g., Butter Chicken" value={form.name} onChange={(e) => onChange({ name: e.target.value })} />
      </Field>
      <Field id="item-short" label="Short Name">
        <Input id="item-short" className="h-11" maxLength={10} placeholder="e.g., BC" value={form.shortName} onChange={(e) => onChange({ shortName: e.target.value })} />
      </Field>
      <Field id="item-description" label="Description" className="sm:col-span-2">
        <Textarea
          id="item-description"
          rows={2}
          placeholder="Brief description of the dish..."
          value={form.description}
          onChange={(e) => onChange({ description: e.target.value })}
        />
      </Field>
      <Field id="item-price" label={`Price (${formatContext.displaySymbol}) *`}>
        <Input id="item-price" className="h-11" type="number" min={0} step={0.01} placeholder="0.00" value={form.price} onChange={(e) => onChange({ price: e.target.value })} />
      </Field>
      {!alcoholic && (
        <Field id="item-tax" label="Tax Rate (%)">
          <select id="item-tax" className={selectClass} value={form.taxRate} onChange={(e) => onChange({ taxRate: e.target.value })}>
            {[...new Set([...TAX_RATES, form.taxRate])].map((r) => (
              <option key={r} value={r}>{`${r}%`}</option>
            ))}
          </select>
        </Field>
      )}
      {!alcoholic && (
        <Field id="item-hsn" label="HSN Code">
          <Input id="item-hsn" className="h-11" maxLength={8} placeholder="e.g., 9963" value={form.hsnCode} onChange={(e) => onChange({ hsnCode: e.target.value })} />
        </Field>
      )}
      <Field id="item-station" label="Kitchen Station">
        <select id="item-station" className={selectClass} value={form.station} onChange={(e) => onChange({ station: e.target.value })}>
          {!stations.some((s) => s.name === form.station) && <option value={form.station}>{form.station}</option>}
          {stations.map((s) => (
            <option key={s.id} value={s.name}>
              {s.displayName}
            </option>
          ))}
        </select>
      </Field>
      <Field id="item-prep" label="Prep Time (min)">
        <Input id="item-prep" className="h-11" type="number" min={0} placeholder="15" value={form.preparationTime} onChange={(e) => onChange({ preparationTime: e.target.value })} />
      </Field>
      <Field id="item-image" label="Image URL" className="sm:col-span-2">
        <Input id="item-image" className="h-11" placeholder="https://..." value={form.imagePath} onChange={(e) => onChange({ imagePath: e.target.value })} />
      </Field>
      <SwitchField label="Vegetarian" checked={form.isVeg} onChange={(isVeg) => onChange({ isVeg })} />
      {editing && <SwitchField label="Available" checked={form.isAvailable} onChange={(isAvailable) => onChange({ isAvailable })} />}
      <fieldset className="sm:col-span-2">
        <legend className="mb-1 text-sm font-medium">Allergens &amp; Dietary</legend>
        <div className="grid grid-cols-2 gap-1 sm:grid-cols-4">
          {ALLERGENS.map(([key, label, symbol]) => (
            <label key={key} className="flex min-h-11 items-center gap-2 text-sm">
              <Checkbox checked={form.flags[key]} aria-label={label} onCheckedChange={(on) => onChange({ flags: { ...form.flags, [key]: on === true } })} />
              <span aria-hidden>{symbol}</span> {label}
            </label>
          ))}
        </div>
      </fieldset>
    </div>
  );
}
