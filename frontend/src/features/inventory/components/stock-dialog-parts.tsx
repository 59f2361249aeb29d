// What the four stock dialogs share: the item's head, the active locations with the item's
// stock at each, and the idempotency key that one booking keeps across a failed try.
import { useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { ErrorLine, selectClass } from '@/components/ui/field';
import type { LocationStock, StockItem, StorageLocation } from '@/lib/bindings';
import { newId } from '@/lib/ids';
import { useLocationStock, useStorageLocations } from '../hooks/use-stock';
import { locationStockText } from '../stock-rules';

export const NO_LOCATIONS = 'No storage locations found. Please add locations in the Inventory → Locations tab first.';

export function useStockDialogBase(item: StockItem) {
  const locations = useStorageLocations(true);
  const rows = useLocationStock(item.id);
  // Made when the dialog opens; a success closes the dialog, so the next one makes another.
  const [idempotencyKey] = useState(() => newId());
  const active: StorageLocation[] = locations.data ?? [];
  const rowAt = (locationId: string): LocationStock | undefined => rows.data?.find((r) => r.locationId === locationId);
  return { active, rowAt, idempotencyKey, noLocations: locations.isSuccess && active.length === 0 };
}

export function LocationSelect({
  id,
  label,
  value,
  onChange,
  item,
  active,
  rowAt,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (id: string) => void;
  item: StockItem;
  active: StorageLocation[];
  rowAt: (id: string) => LocationStock | undefined;
}) {
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <select id={id} className={selectClass} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="" disabled>
          Select location
        </option>
        {active.map((l) => (
          <option key={l.id} value={l.id}>
            {l.name} ({locationStockText(item, rowAt(l.id))})
          </option>
        ))}
      </select>
    </div>
  );
}

/** A dialog's error line and its "Cancel" and submit buttons, the submit one naming its work while busy. */
export function DialogButtons({
  error,
  busy,
  label,
  busyLabel,
  disabled,
  onCancel,
  onSubmit,
}: {
  error?: string;
  busy: boolean;
  label: string;
  busyLabel: string;
  disabled?: boolean;
  onCancel: () => void;
  /** Absent, the submit button submits its form. */
  onSubmit?: () => void;
}) {
  return (
    <>
      <ErrorLine>{error}</ErrorLine>
      <DialogFooter>
        <Button type="button" variant="outline" className="h-11" onClick={onCancel}>
          Cancel
        </Button>
        <Button type={onSubmit ? 'button' : 'submit'} className="h-11" disabled={busy || disabled} onClick={onSubmit}>
          {busy ? busyLabel : label}
        </Button>
      </DialogFooter>
    </>
  );
}

export function StockDialogFrame({
  title,
  head,
  noLocations,
  error,
  busy,
  submitLabel,
  busyLabel,
  onSubmit,
  onClose,
  children,
}: {
  title: string;
  head: ReactNode;
  noLocations: boolean;
  error?: string;
  busy: boolean;
  submitLabel: string;
  busyLabel: string;
  onSubmit: () => void;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription asChild>
            <div className="rounded-md bg-muted p-3 text-sm text-foreground">{head}</div>
          </DialogDescription>
        </DialogHeader>
        {noLocations && <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-900/30 dark:text-amber-200">{NO_LOCATIONS}</p>}
        {/* The dialog's own checks speak for a quantity out of bounds, not the browser's. */}
        <form
          noValidate
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            if (!busy && !noLocations) onSubmit();
          }}
        >
          {children}
          <DialogButtons error={error} busy={busy} label={submitLabel} busyLabel={busyLabel} disabled={noLocations} onCancel={onClose} />
        </form>
      </DialogContent>
    </Dialog>
  );
}
