// "Adjust Stock" (sets the counted quantity at one location) and "Transfer Stock" (moves stock
// between two locations).
import { useState } from 'react';
import { Field, selectClass } from '@/components/ui/field';
import { Input } from '@/components/ui/input';
import type { StockItem } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useStockAdjustment, useStockTransfer } from '../hooks/use-stock';
import { fixed2, locationStockText, stockText } from '../stock-rules';
import { LocationSelect, StockDialogFrame, useStockDialogBase } from './stock-dialog-parts';

const ADJUST_REASONS = ['Physical count correction', 'System error correction', 'Inventory audit', 'Shrinkage', 'Other'];

const totalHead = (item: StockItem) => (
  <>
    <span className="text-muted-foreground">Total Stock:</span> <span className="font-semibold">{stockText(item)}</span>
  </>
);

export function AdjustStockDialog({ item, onClose }: { item: StockItem; onClose: () => void }) {
  const base = useStockDialogBase(item);
  const adjust = useStockAdjustment();
  const [locationId, setLocationId] = useState('');
  const [level, setLevel] = useState('');
  const [reason, setReason] = useState('');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState<string>();
  const current = locationId ? (base.rowAt(locationId)?.quantity ?? 0) : 0;
  const next = Number(level);
  const valid = level.trim() !== '' && !Number.isNaN(next) && next >= 0;
  const difference = valid ? next - current : 0;

  const choose = (id: string) => {
    setLocationId(id);
    const row = base.rowAt(id);
    setLevel(row ? fixed2(row.quantity) : '0');
  };
  const submit = async () => {
    setError(undefined);
    if (!valid) return setError('New quantity must be 0 or greater');
    if (!locationId) return setError('Please select a storage location');
    if (!reason.trim()) return setError('Reason is required for adjustments');
    try {
      await adjust.mutateAsync({
        stockItemId: item.id,
        newQuantity: next,
        locationId,
        reason: reason.trim(),
        notes: notes.trim() || undefined,
        idempotencyKey: base.idempotencyKey,
      });
      notify.success('Stock adjusted', { description: `${item.name} adjusted by ${difference > 0 ? '+' : ''}${fixed2(difference)} ${item.unit}.` });
      onClose();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to adjust stock';
      setError(text);
      notify.error('Adjustment failed', { description: text });
    }
  };
  return (
    <StockDialogFrame
      title={`Adjust Stock: ${item.name}`}
      head={totalHead(item)}
      noLocations={base.noLocations}
      error={error}
      busy={adjust.isPending}
      submitLabel="Adjust Stock"
      busyLabel="Adjusting..."
      onSubmit={submit}
      onClose={onClose}
    >
      <LocationSelect id="adjust-location" label="Storage Location *" value={locationId} onChange={choose} item={item} active={base.active} rowAt={base.rowAt} />
      {locationId && (
        <p className="text-sm">
          Current Location Stock: <span className="font-semibold">{locationStockText(item, base.rowAt(locationId))}</span>
        </p>
      )}
      <Field id="adjust-level" label="New Stock Level at Location *" hint="Enter the actual counted stock quantity at this location">
        <Input id="adjust-level" type="number" min={0} step={0.01} disabled={!locationId} value={level} onChange={(e) => setLevel(e.target.value)} />
      </Field>
      {valid && locationId && difference !== 0 && (
        <p className={mergeClasses('rounded-md border p-2 text-sm', difference > 0 ? 'text-green-700' : 'text-red-600')}>
          Adjustment: {difference > 0 ? '+' : ''}
          {fixed2(difference)} {item.unit}
        </p>
      )}
      <Field id="adjust-reason" label="Reason *">
        <select id="adjust-reason" className={selectClass} value={reason} onChange={(e) => setReason(e.target.value)}>
          <option value="" disabled>
            Select a reason
          </option>
          {ADJUST_REASONS.map((r) => (
            <option key={r} value={r}>
              {r}
            </option>
          ))}
        </select>
      </Field>
      <Field id="adjust-notes" label="Notes">
        <Input id="adjust-notes" placeholder="Additional details about the adjustment..." value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
    </StockDialogFrame>
  );
}

export function TransferStockDialog({ item, onClose }: { item: StockItem; onClose: () => void }) {
  const base = useStockDialogBase(item);
  const transfer = useStockTransfer();
  const [fromId, setFromId] = useState('');
  const [toId, setToId] = useState('');
  const [quantity, setQuantity] = useState('');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState<string>();
  const qty = Number(quantity) || 0;
  const source = fromId ? base.rowAt(fromId) : undefined;
  const available = source?.quantity ?? 0;
  const after = available - qty;
  const nameOf = (id: string) => base.active.find((l) => l.id === id)?.name;

  const submit = async () => {
    setError(undefined);
    if (!(qty > 0)) return setError('Quantity must be greater than 0');
    if (!fromId) return setError('From location is required');
    if (!toId) return setError('To location is required');
    if (fromId === toId) return setError('From and To locations must be different');
    if (qty > available) return setError(`Insufficient stock at source location. Available: ${fixed2(available)} ${item.unit}`);
    try {
      await transfer.mutateAsync({
        stockItemId: item.id,
        quantity: qty,
        fromLocationId: fromId,
        toLocationId: toId,
        notes: notes.trim() || undefined,
        idempotencyKey: base.idempotencyKey,
      });
      notify.success('Stock transferred', {
        description: `Transferred ${qty} ${item.unit} of ${item.name} from ${nameOf(fromId) ?? 'source'} to ${nameOf(toId) ?? 'destination'}.`,
      });
      onClose();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to record transfer';
      setError(text);
      notify.error('Transfer failed', { description: text });
    }
  };
  return (
    <StockDialogFrame
      title={`Transfer Stock: ${item.name}`}
      head={totalHead(item)}
      noLocations={base.noLocations}
      error={error}
      busy={transfer.isPending}
      submitLabel="Transfer Stock"
      busyLabel="Transferring..."
      onSubmit={submit}
      onClose={onClose}
    >
      <div className="grid grid-cols-2 gap-3">
        <LocationSelect id="transfer-from" label="From Location *" value={fromId} onChange={setFromId} item={item} active={base.active} rowAt={base.rowAt} />
        <LocationSelect id="transfer-to" label="To Location *" value={toId} onChange={setToId} item={item} active={base.active} rowAt={base.rowAt} />
      </div>
      {source && (
        <p className="text-sm">
          Available at Source: <span className="font-semibold">{locationStockText(item, source)}</span>
        </p>
      )}
      <Field id="transfer-quantity" label="Quantity *">
        <Input id="transfer-quantity" type="number" min={0.01} step={0.01} max={available} placeholder={`in ${item.unit}`} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
      </Field>
      <Field id="transfer-notes" label="Notes">
        <Input id="transfer-notes" placeholder="Optional notes about this transfer..." value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
      {fromId && qty > 0 && (
        <p className={mergeClasses('rounded-md border p-2 text-sm', after < item.minimumStock && 'border-orange-400 text-orange-600')}>
          Source Stock After Transfer: {fixed2(after)}
          {after < item.minimumStock && ` Warning: Below minimum stock level (${item.minimumStock} ${item.unit})`}
        </p>
      )}
    </StockDialogFrame>
  );
}
