// Takes one sealed bottle of an item into service at a bar location.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetFooter, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { TriangleAlert } from '@/components/ui/icons';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useLiquorStockItems, useOpenNewBottle, useStorageLocations } from '../hooks';
import { barLocations } from '../rules';
import { Choice, ErrorLine, Field, NotesField, asOptions, fieldClass } from './bar-parts';

export function OpenBottleSheet({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const items = useLiquorStockItems();
  const locations = useStorageLocations();
  const openBottle = useOpenNewBottle();
  const [itemId, setItemId] = useState('');
  const [locationId, setLocationId] = useState('');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState('');

  const list = items.data ?? [];
  const offered = barLocations(locations.data ?? []);
  const item = list.find((i) => i.id === itemId);
  const noSealed = item !== undefined && (item.currentSealedBottles ?? 0) < 1;

  const reset = () => {
    setItemId('');
    setLocationId('');
    setNotes('');
    setError('');
  };
  const changeOpen = (next: boolean) => {
    if (!next) reset();
    onOpenChange(next);
  };

  const submit = async () => {
    setError('');
    if (!itemId) return setError('Please select a liquor item');
    if (!locationId) return setError('Please select a location');
    try {
      await openBottle.mutateAsync({ stockItemId: itemId, locationId, notes: notes.trim() || undefined });
      notify.success('Bottle opened', { description: `${item?.name ?? 'The bottle'} is now open and ready for service` });
      changeOpen(false);
    } catch (e) {
      const text = errorMessage(e) || 'Failed to open bottle';
      setError(text);
      notify.error('Failed to open bottle', { description: text });
    }
  };

  return (
    <Sheet open={open} onOpenChange={changeOpen}>
      <SheetContent side="right" className="w-full overflow-y-auto sm:max-w-md">
        <SheetHeader>
          <SheetTitle>Open New Bottle</SheetTitle>
          <SheetDescription className="sr-only">Take a sealed bottle into service</SheetDescription>
        </SheetHeader>
        <div className="mt-4 space-y-4">
          {!items.isPending && list.length === 0 && (
            <p className="flex items-start gap-2 rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100">
              <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0" />
              No liquor items found. Add stock items with "Is Liquor" flag enabled in Inventory.
            </p>
          )}
          <Field label="Liquor Item *" htmlFor="open-bottle-item">
            <select id="open-bottle-item" className={fieldClass} value={itemId} disabled={items.isPending || list.length === 0} onChange={(e) => setItemId(e.target.value)}>
              <option value="" disabled>
                Select a liquor item
              </option>
              {list.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.currentSealedBottles !== null && i.currentSealedBottles !== undefined ? `${i.name} (${i.currentSealedBottles} sealed)` : i.name}
                </option>
              ))}
            </select>
          </Field>
          {item && (
            <div className="space-y-1 rounded-md bg-muted p-3 text-sm" data-testid="open-bottle-item-box">
              <p>
                Bottle Size: <span className="font-medium">{item.bottleSizeMl ?? 'N/A'} ml</span>
              </p>
              <p>
                Sealed Bottles: <span className="font-medium">{item.currentSealedBottles ?? 0}</span>
              </p>
              <p>
                Open Bottles: <span className="font-medium">{item.currentOpenBottles ?? 0}</span>
              </p>
              {noSealed && <p className="font-medium text-destructive">No sealed bottles available for this item.</p>}
            </div>
          )}
          <Field label="Location *" htmlFor="open-bottle-location" hint="Select the bar location where this bottle will be used">
            <Choice id="open-bottle-location" value={locationId} disabled={locations.isPending || offered.length === 0} placeholder="Select location" options={asOptions(offered)} onChange={setLocationId} />
          </Field>
          <NotesField id="open-bottle-notes" label="Notes (Optional)" placeholder="e.g., Special reserve, opened for VIP table" value={notes} onChange={setNotes} />
          <ErrorLine text={error} />
        </div>
        <SheetFooter className="mt-6 gap-2">
          <Button variant="outline" size="lg" onClick={() => changeOpen(false)}>
            Cancel
          </Button>
          <Button size="lg" disabled={openBottle.isPending || list.length === 0 || offered.length === 0 || noSealed} onClick={() => void submit()}>
            {openBottle.isPending ? 'Opening...' : 'Open Bottle'}
          </Button>
        </SheetFooter>
      </SheetContent>
    </Sheet>
  );
}
