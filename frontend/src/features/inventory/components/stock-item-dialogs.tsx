// "Add Stock Item" (with its opening stock and, for liquor, its bottles) and "Edit Stock Item",
// each with the inline form that creates a missing unit.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Field, InlineForm, SwitchField, selectClass } from '@/components/ui/field';
import { Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { CreateStockItemInput, PurchaseOrder, StockItem, Supplier } from '@/lib/bindings';
import { formatContext, localDateKey, plainCurrencySymbol } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useCreateStockItem, useCreateUnit, useStorageLocations, useUnits, useUpdateStockItem } from '../hooks/use-stock';
import { bottlesText, fixed2 } from '../stock-rules';
import { DialogButtons } from './stock-dialog-parts';

/** What the stock dialogs pick from that other features hold: the app lends these. */
export interface InventoryLookups {
  /** The active suppliers. */
  suppliers: Pick<Supplier, 'id' | 'name'>[];
  /** The purchase orders a stock-in may be linked to. */
  purchaseOrders: Pick<PurchaseOrder, 'id' | 'poNumber' | 'supplierName' | 'total' | 'status'>[];
}

export const STOCK_IN_REASONS = [
  { value: 'opening_stock', label: 'Opening Stock', add: 'Initial inventory setup (one-time use)', stockIn: 'Initial inventory setup (one-time use)' },
  { value: 'purchase_order', label: 'Purchase Order', add: 'Received goods from supplier', stockIn: 'Received goods from supplier (recommended)' },
  { value: 'customer_return', label: 'Customer Return', add: 'Returned items added back to inventory', stockIn: 'Returned items added back to inventory' },
  { value: 'found_in_count', label: 'Found in Count', add: 'Physical inventory count discovered more stock', stockIn: 'Physical inventory count discovered more stock' },
  { value: 'other', label: 'Other', add: 'Other reason (notes recommended)', stockIn: 'Other reason (notes required)' },
] as const;

const BOTTLE_SIZES = [
  ['750', '750ml (Full)'],
  ['650', '650ml'],
  ['375', '375ml (Half)'],
  ['180', '180ml (Quarter)'],
  ['custom', 'Custom'],
] as const;

export const currencySymbol = () => plainCurrencySymbol(formatContext.currency);

const numberOrUndefined = (text: string) => (text.trim() === '' || Number.isNaN(Number(text)) ? undefined : Number(text));
const trimmedOrUndefined = (text: string) => text.trim() || undefined;

/** The unit select with "+ Create New Unit" and its inline form. */
function UnitPicker({ value, onChange, locked }: { value: string; onChange: (symbol: string) => void; locked?: boolean }) {
  const units = useUnits(true);
  const create = useCreateUnit();
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [symbol, setSymbol] = useState('');
  const [category, setCategory] = useState('other');
  const submit = async () => {
    if (!name.trim() || !symbol.trim()) return notify.error('Please enter unit name and symbol');
    try {
      const unit = await create.mutateAsync({ name: name.trim(), symbol: symbol.trim(), category });
      notify.success(`Unit "${unit.symbol}" created`);
      onChange(unit.symbol);
      setCreating(false);
      setName('');
      setSymbol('');
    } catch (e) {
      notify.error('Failed to create unit', { description: errorMessage(e) || 'Unknown error' });
    }
  };
  const known = (units.data ?? []).some((u) => u.symbol === value);
  return (
    <div className="space-y-2">
      <Field id="stock-unit" label="Unit *">
        <select
          id="stock-unit"
          className={selectClass}
          value={value}
          disabled={locked}
          onChange={(e) => (e.target.value === '__new' ? setCreating(true) : onChange(e.target.value))}
        >
          <option value="" disabled>
            Select unit
          </option>
          {!known && value && <option value={value}>{value}</option>}
          {(units.data ?? []).map((u) => (
            <option key={u.id} value={u.symbol}>
              {u.symbol} ({u.name})
            </option>
          ))}
          <option value="__new">+ Create New Unit</option>
        </select>
      </Field>
      {creating && (
        <InlineForm title="Create New Unit" onCancel={() => setCreating(false)}>
          <div className="grid grid-cols-3 gap-2">
            <Field id="unit-name" label="Name *">
              <Input id="unit-name" placeholder="e.g., Kilogram" value={name} onChange={(e) => setName(e.target.value)} />
            </Field>
            <Field id="unit-symbol" label="Symbol *">
              <Input id="unit-symbol" placeholder="e.g., kg" value={symbol} onChange={(e) => setSymbol(e.target.value)} />
            </Field>
            <Field id="unit-category" label="Category">
              <select id="unit-category" className={selectClass} value={category} onChange={(e) => setCategory(e.target.value)}>
                <option value="weight">Weight</option>
                <option value="volume">Volume</option>
                <option value="count">Count</option>
                <option value="other">Other</option>
              </select>
            </Field>
          </div>
          <Button className="h-11" disabled={!name.trim() || !symbol.trim() || create.isPending} onClick={submit}>
            {create.isPending ? 'Creating...' : 'Create & Select'}
          </Button>
        </InlineForm>
      )}
    </div>
  );
}

function SupplierSelect({ id, value, onChange, suppliers }: { id: string; value: string; onChange: (v: string) => void; suppliers: InventoryLookups['suppliers'] }) {
  return (
    <Field id={id} label="Supplier">
      <select id={id} className={selectClass} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">No supplier</option>
        {suppliers.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
    </Field>
  );
}

interface AddForm {
  name: string;
  sku: string;
  liquor: boolean;
  unit: string;
  opening: string;
  sealed: string;
  openingDate: string;
  bottleSize: string;
  customSize: string;
  peg: string;
  alcohol: string;
  openBottles: { remainingMl: string; notes: string }[];
  minimum: string;
  cost: string;
  supplierId: string;
  expiry: string;
  locationId: string;
  reason: string;
  notes: string;
}

const emptyAdd = (): AddForm => ({
  name: '', sku: '', liquor: false, unit: '', opening: '', sealed: '', openingDate: localDateKey(), bottleSize: '750', customSize: '', peg: '30', alcohol: '',
  openBottles: [], minimum: '', cost: '', supplierId: '', expiry: '', locationId: '', reason: 'opening_stock', notes: '',
});

const bottleSizeOf = (f: AddForm) => (f.bottleSize === 'custom' ? Number(f.customSize) || 0 : Number(f.bottleSize));
const hasOpening = (f: AddForm) => (f.liquor ? (Number(f.sealed) || 0) > 0 || f.openBottles.length > 0 : (Number(f.opening) || 0) > 0);

/** The checks of the add dialog, in order, or the input to send. */
export function addStockItemInput(f: AddForm): { error: string } | { input: CreateStockItemInput } {
  if (!f.name.trim()) return { error: 'Name is required' };
  if (!f.unit.trim()) return { error: 'Unit is required' };
  const size = bottleSizeOf(f);
  if (f.liquor) {
    if (!(size > 0)) return { error: 'Bottle size is required for liquor items' };
    for (const [i, b] of f.openBottles.entries()) {
      const ml = Number(b.remainingMl);
      if (b.remainingMl.trim() === '' || Number.isNaN(ml) || ml < 0) return { error: `Open bottle ${i + 1} has invalid remaining ml` };
      if (ml > size) return { error: `Open bottle ${i + 1} remaining ml exceeds bottle size (${size}ml)` };
    }
  }
  const opening = hasOpening(f);
  if (opening && !f.locationId) return { error: 'Storage location is required when adding opening stock' };
  const input: CreateStockItemInput = {
    name: f.name.trim(),
    sku: trimmedOrUndefined(f.sku),
    unit: f.unit.trim(),
    currentStock: f.liquor ? undefined : numberOrUndefined(f.opening),
    minimumStock: numberOrUndefined(f.minimum),
    costPerUnit: numberOrUndefined(f.cost),
    supplierId: f.supplierId || undefined,
    expiryDate: f.expiry || undefined,
    locationId: f.locationId || undefined,
    reason: opening ? f.reason : undefined,
    openingDate: opening ? f.openingDate || undefined : undefined,
    notes: trimmedOrUndefined(f.notes),
  };
  if (f.liquor) {
    Object.assign(input, {
      isLiquor: true,
      bottleSizeMl: size,
      defaultPegMl: Number(f.peg),
      alcoholPercentage: numberOrUndefined(f.alcohol),
      sealedBottles: numberOrUndefined(f.sealed),
      openBottles: f.openBottles.length ? f.openBottles.map((b) => ({ remainingMl: Number(b.remainingMl) || 0, notes: trimmedOrUndefined(b.notes) })) : undefined,
    });
  }
  return { input };
}

function createdText(f: AddForm, name: string): string {
  let tail = '';
  if (f.liquor) {
    const sealed = Number(f.sealed) || 0;
    const parts = [sealed > 0 && `${sealed} sealed`, f.openBottles.length > 0 && `${f.openBottles.length} open`].filter(Boolean);
    if (parts.length) tail = ` with ${parts.join(' + ')} bottles`;
  } else if (hasOpening(f)) tail = ` with ${Number(f.opening)} ${f.unit.trim()} opening stock`;
  return `${name} has been added to inventory${tail}.`;
}

export function AddStockItemDialog({ open, onClose, lookups }: { open: boolean; onClose: () => void; lookups: InventoryLookups }) {
  const [f, setF] = useState<AddForm>(emptyAdd);
  const [error, setError] = useState<string>();
  const locations = useStorageLocations(true);
  const create = useCreateStockItem();
  useEffect(() => {
    if (!open) {
      setF(emptyAdd());
      setError(undefined);
    }
  }, [open]);
  const set = (p: Partial<AddForm>) => setF((x) => ({ ...x, ...p }));
  const opening = hasOpening(f);
  const size = bottleSizeOf(f);
  const active = locations.data ?? [];
  const submit = async () => {
    setError(undefined);
    const r = addStockItemInput(f);
    if ('error' in r) return setError(r.error);
    try {
      const item = await create.mutateAsync(r.input);
      notify.success('Stock item created', { description: createdText(f, item.name) });
      onClose();
    } catch (e) {
      setError(errorMessage(e) || 'Failed to create stock item');
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto" onInteractOutside={(e) => e.preventDefault()}>
        <DialogHeader>
          <DialogTitle>Add Stock Item</DialogTitle>
          <DialogDescription className="sr-only">A new stock item with its opening stock</DialogDescription>
        </DialogHeader>
        <div className="grid gap-3 sm:grid-cols-2">
          <Field id="add-name" label="Name *">
            <Input id="add-name" placeholder="e.g., Tomatoes" value={f.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id="add-sku" label="SKU">
            <Input id="add-sku" placeholder="e.g., VEG-TOM-001" value={f.sku} onChange={(e) => set({ sku: e.target.value })} />
          </Field>
          <div className="sm:col-span-2">
            <SwitchField
              label="Liquor Item"
              checked={f.liquor}
              onChange={(on) => set(on ? { liquor: true, unit: 'bottle', opening: '' } : { liquor: false, unit: '', sealed: '', openBottles: [], alcohol: '' })}
            />
          </div>
          <UnitPicker value={f.unit} onChange={(unit) => set({ unit })} locked={f.liquor} />
          {f.liquor ? (
            <Field id="add-sealed" label="Opening Sealed Bottles" hint="Unopened bottles on hand">
              <Input id="add-sealed" type="number" min={0} step={1} value={f.sealed} onChange={(e) => set({ sealed: e.target.value })} />
            </Field>
          ) : (
            <Field id="add-opening" label="Opening Stock" hint="Current quantity on hand">
              <Input id="add-opening" type="number" min={0} step={0.01} value={f.opening} onChange={(e) => set({ opening: e.target.value })} />
            </Field>
          )}
          {opening && (
            <Field id="add-opening-date" label="Opening Stock Date" hint="Date when this stock was received. Defaults to today.">
              <Input id="add-opening-date" type="date" value={f.openingDate} onChange={(e) => set({ openingDate: e.target.value })} />
            </Field>
          )}
          {f.liquor && (
            <>
              <Field id="add-bottle" label="Bottle Size *">
                <select id="add-bottle" className={selectClass} value={f.bottleSize} onChange={(e) => set({ bottleSize: e.target.value })}>
                  {BOTTLE_SIZES.map(([v, l]) => (
                    <option key={v} value={v}>
                      {l}
                    </option>
                  ))}
                </select>
                {f.bottleSize === 'custom' && (
                  <Input aria-label="Enter size in ml" placeholder="Enter size in ml" type="number" min={1} value={f.customSize} onChange={(e) => set({ customSize: e.target.value })} />
                )}
              </Field>
              <Field id="add-peg" label="Default Peg Size">
                <select id="add-peg" className={selectClass} value={f.peg} onChange={(e) => set({ peg: e.target.value })}>
                  <option value="30">30ml (Small)</option>
                  <option value="60">60ml (Large)</option>
                </select>
              </Field>
              <Field id="add-alcohol" label="Alcohol %">
                <Input id="add-alcohol" type="number" min={0} max={100} step={0.1} placeholder="e.g., 42.8" value={f.alcohol} onChange={(e) => set({ alcohol: e.target.value })} />
              </Field>
              <div className="space-y-2 sm:col-span-2">
                <div className="flex items-center justify-between">
                  <span className="text-sm font-medium">Opening Open Bottles</span>
                  <Button variant="outline" className="h-10" disabled={!(size > 0)} onClick={() => set({ openBottles: [...f.openBottles, { remainingMl: String(size), notes: '' }] })}>
                    Add Open Bottle
                  </Button>
                </div>
                {f.openBottles.map((b, i) => (
                  <div key={i} className="flex items-center gap-2">
                    <Input
                      aria-label="Remaining ml"
                      type="number"
                      min={0}
                      max={size}
                      step={0.1}
                      className="w-28"
                      value={b.remainingMl}
                      onChange={(e) => set({ openBottles: f.openBottles.map((x, j) => (j === i ? { ...x, remainingMl: e.target.value } : x)) })}
                    />
                    <span className="text-sm text-muted-foreground">/ {size}ml</span>
                    <Input
                      aria-label="Notes (optional)"
                      placeholder="Notes (optional)"
                      value={b.notes}
                      onChange={(e) => set({ openBottles: f.openBottles.map((x, j) => (j === i ? { ...x, notes: e.target.value } : x)) })}
                    />
                    <Button variant="ghost" size="icon" className="h-10 w-10" aria-label="Remove open bottle" onClick={() => set({ openBottles: f.openBottles.filter((_, j) => j !== i) })}>
                      <Trash2 className="h-4 w-4" />
                    </Button>
                  </div>
                ))}
                {f.openBottles.length > 0 && (
                  <p className="text-xs text-muted-foreground">
                    {f.openBottles.length} open bottle{f.openBottles.length === 1 ? '' : 's'} will be recorded
                  </p>
                )}
              </div>
            </>
          )}
          <Field id="add-minimum" label="Minimum Stock">
            <Input id="add-minimum" type="number" min={0} step={0.01} placeholder="Alert when below this" value={f.minimum} onChange={(e) => set({ minimum: e.target.value })} />
          </Field>
          <Field id="add-cost" label={`Cost per Unit (${currencySymbol()})`}>
            <Input id="add-cost" type="number" min={0} step={0.01} placeholder="0.00" value={f.cost} onChange={(e) => set({ cost: e.target.value })} />
          </Field>
          <SupplierSelect id="add-supplier" value={f.supplierId} onChange={(supplierId) => set({ supplierId })} suppliers={lookups.suppliers} />
          <Field id="add-expiry" label="Expiry Date">
            <Input id="add-expiry" type="date" value={f.expiry} onChange={(e) => set({ expiry: e.target.value })} />
          </Field>
          <Field
            id="add-location"
            label={`Storage Location ${opening ? '*' : ''}`.trim()}
            hint={
              active.length === 0
                ? 'No locations found. Add locations in the Locations tab first if you want to add opening stock.'
                : opening
                  ? 'Required: Opening stock will be added to this location.'
                  : undefined
            }
          >
            <select id="add-location" className={selectClass} value={f.locationId} onChange={(e) => set({ locationId: e.target.value })}>
              <option value="" disabled={opening}>
                {opening ? 'Select location' : 'No location'}
              </option>
              {active.map((l) => (
                <option key={l.id} value={l.id}>
                  {l.name}
                </option>
              ))}
            </select>
          </Field>
          {opening && (
            <Field id="add-reason" label="Reason for Opening Stock *" hint={STOCK_IN_REASONS.find((r) => r.value === f.reason)?.add}>
              <select id="add-reason" className={selectClass} value={f.reason} onChange={(e) => set({ reason: e.target.value })}>
                {STOCK_IN_REASONS.map((r) => (
                  <option key={r.value} value={r.value}>
                    {r.label}
                  </option>
                ))}
              </select>
            </Field>
          )}
          <Field id="add-notes" label={`Notes ${opening && f.reason === 'other' ? '(recommended)' : ''}`.trim()} className="sm:col-span-2">
            <Input id="add-notes" placeholder="Additional notes..." value={f.notes} onChange={(e) => set({ notes: e.target.value })} />
          </Field>
        </div>
        <DialogButtons error={error} busy={create.isPending} label="Create" busyLabel="Creating..." onCancel={onClose} onSubmit={submit} />
      </DialogContent>
    </Dialog>
  );
}

export function EditStockItemDialog({ item, onClose, lookups }: { item: StockItem; onClose: () => void; lookups: InventoryLookups }) {
  const [f, setF] = useState(() => ({
    name: item.name,
    sku: item.sku ?? '',
    unit: item.unit,
    minimum: String(item.minimumStock),
    cost: String(item.costPerUnit),
    supplierId: item.supplierId ?? '',
    expiry: item.expiryDate ?? '',
    storage: item.storageLocation ?? '',
    notes: item.notes ?? '',
    isActive: item.isActive,
    alertsEnabled: item.alertsEnabled,
  }));
  const [error, setError] = useState<string>();
  const update = useUpdateStockItem();
  const set = (p: Partial<typeof f>) => setF((x) => ({ ...x, ...p }));
  const submit = async () => {
    setError(undefined);
    if (!f.name.trim()) return setError('Name is required');
    if (!f.unit.trim()) return setError('Unit is required');
    try {
      await update.mutateAsync({
        id: item.id,
        input: {
          name: f.name.trim(),
          unit: f.unit.trim(),
          sku: trimmedOrUndefined(f.sku),
          storageLocation: trimmedOrUndefined(f.storage),
          notes: trimmedOrUndefined(f.notes),
          minimumStock: Number(f.minimum) || 0,
          costPerUnit: Number(f.cost) || 0,
          supplierId: f.supplierId || undefined,
          expiryDate: f.expiry || undefined,
          isActive: f.isActive,
          alertsEnabled: f.alertsEnabled,
        },
      });
      notify.success('Stock item updated', { description: `${f.name.trim()} has been updated successfully.` });
      onClose();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to update stock item';
      setError(text);
      notify.error('Update failed', { description: text });
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-2xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Edit Stock Item</DialogTitle>
          <DialogDescription className="sr-only">The item's details; its stock changes through the stock dialogs</DialogDescription>
        </DialogHeader>
        <div className="grid gap-3 sm:grid-cols-2">
          <Field id="edit-name" label="Name *">
            <Input id="edit-name" value={f.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field id="edit-sku" label="SKU">
            <Input id="edit-sku" value={f.sku} onChange={(e) => set({ sku: e.target.value })} />
          </Field>
          <UnitPicker value={f.unit} onChange={(unit) => set({ unit })} />
          <Field id="edit-current" label="Current Stock" hint={item.isLiquor ? 'Use Bar Inventory to manage bottles' : 'Use Stock In/Out to adjust'}>
            <Input id="edit-current" readOnly value={item.isLiquor ? bottlesText(item.currentSealedBottles, item.currentOpenBottles, item.openBottlesTotalMl) : `${fixed2(item.currentStock)} ${item.unit}`} />
          </Field>
          {item.isLiquor && (
            <>
              <Field id="edit-bottle" label="Bottle Size">
                <Input id="edit-bottle" readOnly value={`${item.bottleSizeMl ?? 0}ml`} />
              </Field>
              <Field id="edit-peg" label="Peg Size">
                <Input id="edit-peg" readOnly value={`${item.defaultPegMl ?? 30}ml`} />
              </Field>
              <Field id="edit-alcohol" label="Alcohol %">
                <Input id="edit-alcohol" readOnly value={item.alcoholPercentage != null ? `${item.alcoholPercentage}%` : '—'} />
              </Field>
            </>
          )}
          <Field id="edit-minimum" label="Minimum Stock">
            <Input id="edit-minimum" type="number" min={0} step={0.01} value={f.minimum} onChange={(e) => set({ minimum: e.target.value })} />
          </Field>
          <Field id="edit-cost" label={`Cost per Unit (${currencySymbol()})`}>
            <Input id="edit-cost" type="number" min={0} step={0.01} value={f.cost} onChange={(e) => set({ cost: e.target.value })} />
          </Field>
          <SupplierSelect id="edit-supplier" value={f.supplierId} onChange={(supplierId) => set({ supplierId })} suppliers={lookups.suppliers} />
          <Field id="edit-expiry" label="Expiry Date">
            <Input id="edit-expiry" type="date" value={f.expiry} onChange={(e) => set({ expiry: e.target.value })} />
          </Field>
          <Field id="edit-storage" label="Storage Location">
            <Input id="edit-storage" value={f.storage} onChange={(e) => set({ storage: e.target.value })} />
          </Field>
          <Field id="edit-notes" label="Notes">
            <Input id="edit-notes" value={f.notes} onChange={(e) => set({ notes: e.target.value })} />
          </Field>
          <SwitchField label="Active" checked={f.isActive} onChange={(isActive) => set({ isActive })} />
          <SwitchField label="Low Stock Alerts" checked={f.alertsEnabled} onChange={(alertsEnabled) => set({ alertsEnabled })} />
        </div>
        <DialogButtons error={error} busy={update.isPending} label="Save" busyLabel="Saving..." onCancel={onClose} onSubmit={submit} />
      </DialogContent>
    </Dialog>
  );
}
