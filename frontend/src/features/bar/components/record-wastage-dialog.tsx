// Bar wastage as staff record it: what was lost, from which bottle and why, with a warning
// when it is more of a bottle than the type allows. A manager approves it before the
// stock moves.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Camera, TriangleAlert, X } from '@/components/ui/icons';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useSettings } from '@/lib/settings';
import { errorMessage } from '@/lib/utils';
import { barApi } from '../api';
import { useLiquorStockItems, useOpenBottles, useRecordBarWastage, useStorageLocations } from '../hooks';
import { photoBytes, useChosenPhoto } from '@/lib/wastage-photo';
import { WASTAGE_TYPES, fieldNumber, thresholdWarning, thresholdWarningText, wastageEstimate, wastageRefusal, wastageTypeOf, type WastageType } from '../rules';
import { Choice, ErrorLine, Field, NotesField, asOptions, fieldClass } from './bar-parts';

const NO_BOTTLE = '';

export function RecordBarWastageDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const items = useLiquorStockItems();
  const locations = useStorageLocations();
  const settings = useSettings().data;
  const [itemId, setItemId] = useState('');
  const bottles = useOpenBottles(itemId ? { status: 'open', stockItemId: itemId } : { status: 'open' }, open);
  const record = useRecordBarWastage();
  const [bottleId, setBottleId] = useState(NO_BOTTLE);
  const [locationId, setLocationId] = useState('');
  const [type, setType] = useState<WastageType>('spillage');
  const [ml, setMl] = useState('');
  const [fullBottles, setFullBottles] = useState('');
  const [reason, setReason] = useState('');
  const [notes, setNotes] = useState('');
  const { photo, preview, picker, choose: choosePhoto } = useChosenPhoto();
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const item = (items.data ?? []).find((i) => i.id === itemId);
  const itemBottles = itemId ? (bottles.data ?? []) : [];
  const mlValue = fieldNumber(ml);
  const bottleValue = fieldNumber(fullBottles);
  const warning = item && settings ? thresholdWarning(item, type, mlValue, settings) : null;

  const reset = () => {
    setItemId('');
    setBottleId(NO_BOTTLE);
    setLocationId('');
    setType('spillage');
    setMl('');
    setFullBottles('');
    setReason('');
    setNotes('');
    choosePhoto(null);
    setError('');
  };
  const changeOpen = (next: boolean) => {
    if (!next) {
      if (busy) return;
      reset();
    }
    onOpenChange(next);
  };

  const submit = async () => {
    setError('');
    const refusal = wastageRefusal({ stockItemId: itemId, locationId, ml: mlValue, bottles: bottleValue, reason, type, notes });
    if (refusal) return setError(refusal);
    setBusy(true);
    try {
      const photoPath = photo ? await barApi.saveWastagePhoto(await photoBytes(photo)) : undefined;
      await record.mutateAsync({
        stockItemId: itemId,
        openBottleId: bottleId || undefined,
        locationId,
        wastageType: type,
        quantityMl: mlValue,
        quantityBottles: bottleValue > 0 ? bottleValue : undefined,
        reason: reason.trim(),
        notes: notes.trim() || undefined,
        photoPath: photoPath || undefined,
      });
      notify.success('Wastage recorded', { description: 'Pending manager approval' });
      setBusy(false);
      reset();
      onOpenChange(false);
    } catch (e) {
      const text = errorMessage(e) || 'Failed to record wastage';
      setError(text);
      notify.error('Failed to record wastage', { description: text });
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={changeOpen}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogTitle>Record Bar Wastage</DialogTitle>
        <DialogDescription>Wastage records require manager approval before inventory is adjusted.</DialogDescription>
        <div className="space-y-3">
          <Field label="Liquor Item *" htmlFor="wastage-item">
            <Choice
              id="wastage-item"
              value={itemId}
              placeholder="Select item"
              options={asOptions(items.data ?? [])}
              onChange={(v) => {
                setItemId(v);
                setBottleId(NO_BOTTLE);
              }}
            />
          </Field>
          {itemId && itemBottles.length > 0 && (
            <Field label="From Open Bottle (Optional)" htmlFor="wastage-bottle">
              <select id="wastage-bottle" className={fieldClass} value={bottleId} onChange={(e) => setBottleId(e.target.value)}>
                <option value={NO_BOTTLE}>Not from specific bottle</option>
                {itemBottles.map((b) => (
                  <option key={b.id} value={b.id}>
                    {`${b.locationName ?? 'Unknown'} - ${b.currentMl.toFixed(0)}ml remaining`}
                  </option>
                ))}
              </select>
            </Field>
          )}
          <Field label="Location *" htmlFor="wastage-location">
            <Choice id="wastage-location" value={locationId} placeholder="Select location" options={asOptions(locations.data ?? [])} onChange={setLocationId} />
          </Field>
          <Field label="Wastage Type *" htmlFor="wastage-type" hint={wastageTypeOf(type)?.description}>
            <select id="wastage-type" className={fieldClass} value={type} onChange={(e) => setType(e.target.value as WastageType)}>
              {WASTAGE_TYPES.map((t) => (
                <option key={t.value} value={t.value}>
                  {t.label}
                </option>
              ))}
            </select>
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field label="Quantity (ml)" htmlFor="wastage-ml">
              <input id="wastage-ml" type="number" min={0} step={0.1} placeholder="e.g., 60" className={fieldClass} value={ml} onChange={(e) => setMl(e.target.value)} />
            </Field>
            <Field label="Full Bottles" htmlFor="wastage-bottles">
              <input id="wastage-bottles" type="number" min={0} step={0.5} placeholder="e.g., 1" className={fieldClass} value={fullBottles} onChange={(e) => setFullBottles(e.target.value)} />
            </Field>
          </div>
          {warning && (
            <p role="status" className="flex items-start gap-2 rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100" data-testid="wastage-threshold-warning">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
              <span>
                <strong>High wastage:</strong>
                {thresholdWarningText(warning, type)}
              </span>
            </p>
          )}
          {item && (mlValue > 0 || bottleValue > 0) && (
            <p className="rounded-md bg-muted p-3 text-sm" data-testid="wastage-estimate">
              Estimated Value: <span className="font-semibold">{formatCurrency(wastageEstimate(item, mlValue, bottleValue))}</span>
            </p>
          )}
          <Field label="Reason *" htmlFor="wastage-reason">
            <input id="wastage-reason" className={fieldClass} placeholder="Brief description of what happened" value={reason} onChange={(e) => setReason(e.target.value)} />
          </Field>
          <NotesField
            id="wastage-notes"
            rows={2}
            label={
              <>
                Additional Notes{type === 'other' && <span className="text-red-600"> *</span>}
              </>
            }
            placeholder="Any additional details..."
            value={notes}
            onChange={setNotes}
          />
          <div className="space-y-2">
            <p className="text-sm font-medium">Photo Evidence (Optional)</p>
            <input ref={picker} type="file" accept="image/*" className="hidden" aria-label="Photo file" onChange={(e) => choosePhoto(e.target.files?.[0] ?? null)} />
            {preview ? (
              <div className="relative inline-block">
                <img src={preview} alt="Wastage photo" className="max-h-32 rounded-md border" />
                <Button variant="destructive" size="icon" className="absolute -right-2 -top-2 h-8 w-8" aria-label="Remove photo" onClick={() => choosePhoto(null)}>
                  <X className="h-4 w-4" />
                </Button>
              </div>
            ) : (
              <Button type="button" variant="outline" className="h-11" onClick={() => picker.current?.click()}>
                <Camera className="mr-2 h-4 w-4" />
                Attach Photo
              </Button>
            )}
          </div>
          <p className="text-xs text-muted-foreground">This wastage will be submitted for manager approval. Stock will be deducted only after approval.</p>
          <ErrorLine text={error} />
        </div>
        <DialogFooter className="gap-2">
          <Button variant="outline" size="lg" disabled={busy} onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button size="lg" disabled={busy} onClick={() => void submit()}>
            {busy ? 'Recording...' : 'Submit for Approval'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
