// Food lost in the kitchen or the store, as staff record it: what, why, where and how much,
// with an optional photo. Nothing leaves stock until a manager approves it.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Field, NamedOptions, selectClass } from '@/components/ui/field';
import { Camera, X } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import type { StockItem, StorageLocation } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { photoBytes, useChosenPhoto } from '@/lib/wastage-photo';
import { useBarCalls, useRecordFoodWastage, useWasteCategories } from '../hooks';
import { EMPTY_FORM, estimatedValue, wastageInput, wastageRefusal, type WastageForm } from '../rules';

export interface WastageStock {
  /** The stock items to choose from; liquor is left out here, the bar records its own. */
  items: readonly StockItem[];
  /** The active storage locations. */
  locations: readonly StorageLocation[];
}

export function RecordFoodWastageDialog({ open, onOpenChange, stock }: { open: boolean; onOpenChange: (open: boolean) => void; stock: WastageStock }) {
  const categories = useWasteCategories(true);
  const record = useRecordFoodWastage();
  const bar = useBarCalls();
  const [form, setForm] = useState<WastageForm>(EMPTY_FORM);
  const { photo, preview, picker, choose: choosePhoto } = useChosenPhoto();
  const [busy, setBusy] = useState(false);
  const edit = (change: Partial<WastageForm>) => setForm((f) => ({ ...f, ...change }));

  const foodItems = stock.items.filter((i) => !i.isLiquor);
  const item = foodItems.find((i) => i.id === form.stockItemId);

  const reset = () => {
    setForm(EMPTY_FORM);
    choosePhoto(null);
  };
  const changeOpen = (next: boolean) => {
    if (!next) {
      if (busy) return;
      reset();
    }
    onOpenChange(next);
  };

  const submit = async () => {
    const refusal = wastageRefusal(form);
    if (refusal) {
      notify.error(refusal);
      return;
    }
    setBusy(true);
    try {
      // A photo saved here stays on disk if the recording is then refused.
      const photoPath = photo ? await bar.saveWastagePhoto(await photoBytes(photo)) : undefined;
      await record.mutateAsync(wastageInput(form, photoPath));
      notify.success('Food wastage recorded — pending approval');
      setBusy(false);
      reset();
      onOpenChange(false);
    } catch (e) {
      notify.error(errorMessage(e) || 'Failed to record food wastage');
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogTitle>Record Food Wastage</DialogTitle>
        <DialogDescription className="sr-only">Food wastage waits for a manager's approval before stock is deducted.</DialogDescription>
        <div className="space-y-3">
          <Field id="food-wastage-item" label="Stock Item *">
            <select id="food-wastage-item" className={selectClass} value={form.stockItemId} onChange={(e) => edit({ stockItemId: e.target.value })}>
              <NamedOptions items={foodItems.map((i) => ({ id: i.id, name: `${i.name} (${i.unit})` }))} placeholder="Select food item..." />
            </select>
          </Field>
          <Field id="food-wastage-category" label="Waste Category *">
            <select id="food-wastage-category" className={selectClass} value={form.categoryId} onChange={(e) => edit({ categoryId: e.target.value })}>
              <NamedOptions items={categories.data ?? []} placeholder="Select category..." />
            </select>
          </Field>
          <Field id="food-wastage-location" label="Storage Location *">
            <select id="food-wastage-location" className={selectClass} value={form.locationId} onChange={(e) => edit({ locationId: e.target.value })}>
              <NamedOptions items={stock.locations.filter((l) => l.isActive)} placeholder="Select location..." />
            </select>
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field id="food-wastage-quantity" label={item ? `Quantity * (${item.unit})` : 'Quantity *'}>
              <Input id="food-wastage-quantity" className="h-11" type="number" min="0" step="0.1" placeholder="0" value={form.quantity} onChange={(e) => edit({ quantity: e.target.value })} />
            </Field>
            <Field id="food-wastage-value" label="Estimated Value">
              <Input id="food-wastage-value" className="h-11 bg-muted" readOnly value={formatCurrency(estimatedValue(form.quantity, item?.costPerUnit))} />
            </Field>
          </div>
          <Field id="food-wastage-reason" label="Reason *">
            <Textarea id="food-wastage-reason" rows={2} placeholder="Describe why this food is being wasted..." value={form.reason} onChange={(e) => edit({ reason: e.target.value })} />
          </Field>
          <Field id="food-wastage-notes" label="Notes (optional)">
            <Input id="food-wastage-notes" className="h-11" placeholder="Additional notes..." value={form.notes} onChange={(e) => edit({ notes: e.target.value })} />
          </Field>
          <div className="space-y-2">
            <p className="text-sm font-medium">Photo (optional)</p>
            <input ref={picker} type="file" accept="image/*" className="hidden" aria-label="Photo file" onChange={(e) => choosePhoto(e.target.files?.[0] ?? null)} />
            <div className="flex items-center gap-3">
              <Button type="button" variant="outline" className="h-11" onClick={() => picker.current?.click()}>
                <Camera className="h-4 w-4" />
                {photo ? 'Change' : 'Attach Photo'}
              </Button>
              {preview && (
                <div className="relative inline-block">
                  <img src={preview} alt="Wastage photo" className="h-16 rounded-md border object-cover" />
                  <Button type="button" variant="destructive" size="icon" className="absolute -right-3 -top-3 h-8 w-8" aria-label="Remove photo" onClick={() => choosePhoto(null)}>
                    <X className="h-4 w-4" />
                  </Button>
                </div>
              )}
            </div>
          </div>
        </div>
        <DialogFooter className="gap-2">
          <Button variant="outline" size="lg" disabled={busy} onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button size="lg" disabled={busy} onClick={() => void submit()}>
            {busy && <Spinner />}
            Submit for Approval
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
