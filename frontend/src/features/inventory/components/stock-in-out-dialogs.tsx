// The stock-in dialog (goods arriving, with a reason and an optional purchase order or batch)
// and the stock-out dialog (goods leaving one location, checked against what is there).
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Field, selectClass } from '@/components/ui/field';
import { Input } from '@/components/ui/input';
import type { StockItem } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useOpeningStockFlag, useStockIn, useStockOut } from '../hooks/use-stock';
import { fixed2, locationStockText, stockText } from '../stock-rules';
import { LocationSelect, StockDialogFrame, useStockDialogBase } from './stock-dialog-parts';
import { STOCK_IN_REASONS, currencySymbol, type InventoryLookups } from './stock-item-dialogs';

const STOCK_OUT_REASONS = [
  ['wastage', 'Wastage'],
  ['expired', 'Expired'],
  ['damaged', 'Damaged'],
  ['consumption', 'Consumption'],
  ['transfer_out', 'Transfer Out'],
  ['other', 'Other'],
] as const;

export function StockInDialog({ item, onClose, lookups }: { item: StockItem; onClose: () => void; lookups: InventoryLookups }) {
  const base = useStockDialogBase(item);
  const flag = useOpeningStockFlag();
  const stockIn = useStockIn();
  const [reason, setReason] = useState('purchase_order');
  const [poId, setPoId] = useState('');
  const [reference, setReference] = useState('');
  const [locationId, setLocationId] = useState('');
  const [quantity, setQuantity] = useState('');
  const [cost, setCost] = useState(String(item.costPerUnit));
  const [notes, setNotes] = useState('');
  const [batchOpen, setBatchOpen] = useState(false);
  const [batchNumber, setBatchNumber] = useState('');
  const [batchExpiry, setBatchExpiry] = useState('');
  const [error, setError] = useState<string>();
  const qty = Number(quantity) || 0;
  const openOrders = lookups.purchaseOrders.filter((o) => o.status === 'submitted' || o.status === 'partial');

  const submit = async () => {
    setError(undefined);
    if (!(qty > 0)) return setError('Quantity must be greater than 0');
    if (!locationId) return setError('Please select a storage location');
    if (!reason) return setError('Please select a reason for stock in');
    if (reason === 'other' && !notes.trim()) return setError("Notes are required when reason is 'Other'");
    const unitCost = Number(cost) || 0;
    try {
      await stockIn.mutateAsync({
        stockItemId: item.id,
        quantity: qty,
        locationId,
        unitCost: unitCost !== 0 ? unitCost : undefined,
        reason,
        ...(poId ? { referenceType: 'purchase_order', referenceId: poId } : { referenceId: reference.trim() || undefined }),
        notes: notes.trim() || undefined,
        idempotencyKey: base.idempotencyKey,
        batchNumber: batchNumber.trim() || undefined,
        batchExpiryDate: batchExpiry || undefined,
      });
      notify.success('Stock added', { description: `Added ${qty} ${item.unit} of ${item.name} to inventory.` });
      onClose();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to record stock in';
      setError(text);
      notify.error('Stock in failed', { description: text });
    }
  };
  const described = STOCK_IN_REASONS.find((r) => r.value === reason);
  return (
    <StockDialogFrame
      title={`Stock In: ${item.name}`}
      head={
        <>
          <span className="text-muted-foreground">Current Stock (Total):</span> <span className="font-semibold">{stockText(item)}</span>
        </>
      }
      noLocations={base.noLocations}
      error={error}
      busy={stockIn.isPending}
      submitLabel="Record Stock In"
      busyLabel="Recording..."
      onSubmit={submit}
      onClose={onClose}
    >
      <Field id="in-reason" label="Reason for Stock In *" hint={described?.stockIn}>
        <select
          id="in-reason"
          className={selectClass}
          value={reason}
          onChange={(e) => {
            setReason(e.target.value);
            setPoId('');
            setReference('');
          }}
        >
          {STOCK_IN_REASONS.map((r) => {
            const used = r.value === 'opening_stock' && flag.data === true;
            return (
              <option key={r.value} value={r.value} disabled={used}>
                {r.label}
                {used ? ' (already used)' : ''}
              </option>
            );
          })}
        </select>
      </Field>
      {reason === 'opening_stock' && flag.data === false && (
        <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-900/30 dark:text-amber-200">
          Opening Stock should only be used during initial setup. After this, use Purchase Orders for regular stock additions.
        </p>
      )}
      {reason === 'purchase_order' ? (
        <Field id="in-po" label="Link to Purchase Order (Optional)" hint="Linking to a PO creates an audit trail for this stock addition.">
          <select id="in-po" className={selectClass} value={poId} onChange={(e) => setPoId(e.target.value)} aria-description="Select a PO or leave empty">
            <option value="">No linked PO</option>
            {openOrders.map((o) => (
              <option key={o.id} value={o.id}>
                {o.poNumber} - {o.supplierName ?? 'Unknown Supplier'} ({formatCurrency(o.total)})
              </option>
            ))}
          </select>
        </Field>
      ) : (
        <Field id="in-reference" label="Reference # (Optional)">
          <Input id="in-reference" placeholder="e.g., Invoice number, Return ID" value={reference} onChange={(e) => setReference(e.target.value)} />
        </Field>
      )}
      <LocationSelect id="in-location" label="Storage Location *" value={locationId} onChange={setLocationId} item={item} active={base.active} rowAt={base.rowAt} />
      <div className="grid grid-cols-2 gap-3">
        <Field id="in-quantity" label="Quantity *">
          <Input id="in-quantity" type="number" min={0.01} step={0.01} placeholder={`in ${item.unit}`} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
        </Field>
        <Field id="in-cost" label={`Unit Cost (${currencySymbol()})`}>
          <Input id="in-cost" type="number" min={0} step={0.01} value={cost} onChange={(e) => setCost(e.target.value)} />
        </Field>
      </div>
      <Field id="in-notes" label={reason === 'other' ? 'Notes *' : 'Notes'} hint={reason === 'other' ? 'Notes are required when reason is "Other".' : undefined}>
        <Input
          id="in-notes"
          placeholder={reason === 'other' ? 'Please explain the reason for this stock addition...' : 'Optional notes...'}
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
      </Field>
      {batchOpen ? (
        <div className="space-y-2 rounded-md border p-3" role="group" aria-label="Batch Info">
          <div className="flex items-center justify-between">
            <span className="text-sm font-medium">Batch Info</span>
            <Button
              type="button"
              variant="ghost"
              className="h-9"
              onClick={() => {
                setBatchOpen(false);
                setBatchNumber('');
                setBatchExpiry('');
              }}
            >
              Remove
            </Button>
          </div>
          <div className="grid grid-cols-2 gap-3">
            <Field id="in-batch" label="Batch Number">
              <Input id="in-batch" placeholder="e.g., LOT-2026-001" value={batchNumber} onChange={(e) => setBatchNumber(e.target.value)} />
            </Field>
            <Field id="in-batch-expiry" label="Batch Expiry Date">
              <Input id="in-batch-expiry" type="date" value={batchExpiry} onChange={(e) => setBatchExpiry(e.target.value)} />
            </Field>
          </div>
        </div>
      ) : (
        <Button type="button" variant="link" className="h-9 px-0" onClick={() => setBatchOpen(true)}>
          + Add batch info
        </Button>
      )}
      {qty > 0 && (
        <p className="text-sm">
          New Stock Level: <span className="font-semibold text-green-700">{fixed2(item.currentStock + qty)} {item.unit}</span>
        </p>
      )}
    </StockDialogFrame>
  );
}

export function StockOutDialog({ item, onClose }: { item: StockItem; onClose: () => void }) {
  const base = useStockDialogBase(item);
  const stockOut = useStockOut();
  const [locationId, setLocationId] = useState('');
  const [quantity, setQuantity] = useState('');
  const [reason, setReason] = useState('wastage');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState<string>();
  const qty = Number(quantity) || 0;
  const row = locationId ? base.rowAt(locationId) : undefined;
  // A location without a row of its own falls back to the item's whole stock.
  const available = row ? row.quantity : item.currentStock;
  const after = available - qty;

  const submit = async () => {
    setError(undefined);
    if (!(qty > 0)) return setError('Quantity must be greater than 0');
    if (!locationId) return setError('Please select a storage location');
    if (qty > available) return setError(`Insufficient stock at this location. Available: ${fixed2(available)} ${item.unit}`);
    try {
      await stockOut.mutateAsync({ stockItemId: item.id, quantity: qty, locationId, reason, notes: notes.trim() || undefined, idempotencyKey: base.idempotencyKey });
      notify.success('Stock removed', { description: `Removed ${qty} ${item.unit} of ${item.name} from inventory.` });
      onClose();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to record stock out';
      setError(text);
      notify.error('Stock out failed', { description: text });
    }
  };
  return (
    <StockDialogFrame
      title={`Stock Out: ${item.name}`}
      head={
        <>
          <span className="text-muted-foreground">Total Stock:</span> <span className="font-semibold">{stockText(item)}</span>
        </>
      }
      noLocations={base.noLocations}
      error={error}
      busy={stockOut.isPending}
      submitLabel="Record Stock Out"
      busyLabel="Recording..."
      onSubmit={submit}
      onClose={onClose}
    >
      <LocationSelect id="out-location" label="From Location *" value={locationId} onChange={setLocationId} item={item} active={base.active} rowAt={base.rowAt} />
      {row && (
        <p className="text-sm">
          Available at Location: <span className="font-semibold">{locationStockText(item, row)}</span>
        </p>
      )}
      <Field id="out-quantity" label="Quantity *">
        <Input id="out-quantity" type="number" min={0.01} step={0.01} max={available} placeholder={`in ${item.unit}`} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
      </Field>
      <Field id="out-reason" label="Reason *">
        <select id="out-reason" className={selectClass} value={reason} onChange={(e) => setReason(e.target.value)}>
          {STOCK_OUT_REASONS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </Field>
      <Field id="out-notes" label="Notes">
        <Input id="out-notes" placeholder="Optional notes..." value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
      {locationId && qty > 0 && (
        <p className={mergeClasses('text-sm', after < item.minimumStock ? 'text-orange-600' : 'text-red-600')}>
          Location Stock After: {fixed2(after)} {item.unit}
          {after < item.minimumStock && ` Warning: Below minimum stock level (${item.minimumStock} ${item.unit})`}
        </p>
      )}
    </StockDialogFrame>
  );
}
