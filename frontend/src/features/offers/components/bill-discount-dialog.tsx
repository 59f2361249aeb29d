// A discount on the whole bill: a percentage of the subtotal or a fixed amount, with a
// reason; a manager's PIN when the amount or the reason asks for one.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import type { Order } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { discountApi } from '../api';
import { billValueValid, discountOf, errorText, isPinError, needsApproval, pinComplete, reasonTextFor, type DiscountType } from '../discount-rules';
import { useDiscountLimits, useDiscountReasons, useOrderRefresh } from '../hooks/use-offers';
import { PinStep, QuickValues, ReasonPicker, Toggle } from './discount-parts';

export interface BillDiscountDialogProps {
  open: boolean;
  orderId: string | undefined;
  order: Order | undefined;
  /** The order's subtotal, or the cart's before the order has loaded. */
  subtotal: number;
  onClose: () => void;
  onChanged?: (order: Order) => void;
}

export function BillDiscountDialog({ open, orderId, order, subtotal, onClose, onChanged }: BillDiscountDialogProps) {
  const reasons = useDiscountReasons().data ?? [];
  const limits = useDiscountLimits().data;
  const refresh = useOrderRefresh();
  const [type, setType] = useState<DiscountType>('percentage');
  const [value, setValue] = useState('');
  const [reasonId, setReasonId] = useState<string | undefined>();
  const [otherText, setOtherText] = useState('');
  const [pinStep, setPinStep] = useState(false);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [removing, setRemoving] = useState(false);
  const pinRef = useRef<HTMLInputElement>(null);

  const reset = () => {
    setType('percentage');
    setValue('');
    setReasonId(reasons[0]?.id);
    setOtherText('');
    setPinStep(false);
    setPin('');
    setError(null);
  };
  useEffect(() => {
    if (open) reset();
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (open && reasonId === undefined && reasons.length) setReasonId(reasons[0].id);
  }, [open, reasons, reasonId]);

  const close = () => {
    reset();
    onClose();
  };
  const reason = reasons.find((r) => r.id === reasonId);
  const discount = discountOf(subtotal, type, value);
  const valid = billValueValid(type, value, subtotal, limits);
  const approval = needsApproval(discount, reason, limits);

  const fail = (e: unknown, fallback: string) => {
    const text = errorText(e, fallback);
    setError(text);
    if (isPinError(text)) {
      setPin('');
      pinRef.current?.focus();
    }
  };

  // The last act sent, which a take-over of the order's table goes on with.
  const lastAct = useRef<'apply' | 'remove'>('apply');
  const apply = async () => {
    if (!orderId) return;
    lastAct.current = 'apply';
    if (approval && !pinStep) {
      setPinStep(true);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const updated = await discountApi.applyBillDiscount(orderId, {
        discountType: type,
        discountValue: Number(value),
        reasonId: reason?.id,
        reasonText: reasonTextFor(reason, otherText),
        managerPin: approval ? pin : undefined,
      });
      refresh(orderId);
      onChanged?.(updated);
      close();
    } catch (e) {
      fail(e, 'Failed to apply discount');
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (!orderId) return;
    lastAct.current = 'remove';
    setRemoving(true);
    setError(null);
    try {
      const updated = await discountApi.removeBillDiscount(orderId);
      refresh(orderId);
      onChanged?.(updated);
    } catch (e) {
      fail(e, 'Failed to remove discount');
    } finally {
      setRemoving(false);
    }
  };

  const mainLabel = busy ? '...' : pinStep ? 'Confirm' : approval ? 'Continue' : 'Apply';
  const disabled = !valid || busy || (pinStep && !pinComplete(pin));
  const maxText = type === 'percentage' ? `${limits?.maxDiscountPercent ?? 100}%` : formatCurrency(limits?.maxDiscountAmount ?? subtotal);

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !busy && close()}>
      <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
        <DialogTitle>Apply Discount</DialogTitle>
        <DialogDescription>Subtotal: {formatCurrency(subtotal)}</DialogDescription>
        {order && order.discountAmount > 0 && (
          <div className="flex items-center justify-between rounded-md border bg-muted p-3" data-testid="current-discount">
            <div>
              <div className="text-sm font-medium">{order.discountReason || 'Current Discount'}</div>
              <div className="text-sm text-muted-foreground">{formatCurrency(order.discountAmount)}</div>
            </div>
            <Button variant="outline" className="h-11" disabled={removing} onClick={() => void remove()}>
              {removing ? '...' : 'Remove'}
            </Button>
          </div>
        )}
        {pinStep ? (
          <PinStep
            title="Manager Approval"
            line={`Discount of ${formatCurrency(discount)} requires PIN`}
            pin={pin}
            onPin={setPin}
            pinRef={pinRef}
            backText="← Back to edit discount"
            onBack={() => {
              setPinStep(false);
              setPin('');
            }}
          />
        ) : (
          <div className="space-y-4">
            <Toggle
              label="Discount type"
              value={type}
              onChange={(v) => setType(v as DiscountType)}
              options={[
                { value: 'percentage', label: 'Percentage' },
                { value: 'fixed', label: 'Fixed' },
              ]}
            />
            <div className="space-y-2">
              <div className="flex items-baseline justify-between">
                <Label htmlFor="bill-discount-value">{type === 'percentage' ? 'Percentage' : 'Amount'}</Label>
                <span className="text-xs text-muted-foreground">Max: {maxText}</span>
              </div>
              <Input
                id="bill-discount-value"
                className="h-11"
                type="number"
                inputMode="decimal"
                min={0}
                max={type === 'percentage' ? 100 : subtotal}
                value={value}
                onChange={(e) => setValue(e.target.value)}
              />
            </div>
            <QuickValues
              values={type === 'percentage' ? [5, 10, 15, 20] : [50, 100, 200, 500]}
              format={(v) => (type === 'percentage' ? `${v}%` : formatCurrency(v))}
              onPick={(v) => setValue(String(v))}
            />
            <ReasonPicker id="bill-discount-reason" reasons={reasons} reasonId={reasonId} onChange={setReasonId} otherText={otherText} onOtherText={setOtherText} suffix=" (Requires approval)" />
            {discount > 0 && (
              <div className={mergeClasses('space-y-1 rounded-md border p-3 text-sm', approval && 'border-orange-400 bg-orange-50 text-orange-900 dark:bg-orange-950/40 dark:text-orange-200')} data-testid="discount-preview">
                <div className="flex justify-between">
                  <span>Discount</span>
                  <span>-{formatCurrency(discount)}</span>
                </div>
                <div className="flex justify-between font-semibold">
                  <span>New Total</span>
                  <span>{formatCurrency(subtotal - discount)}</span>
                </div>
                {approval && <div className="font-medium">Manager PIN required</div>}
              </div>
            )}
          </div>
        )}
        <RefusalOrTakeOver
          error={error ?? undefined}
          tableNumber={order?.tableNumber ?? undefined}
          act={lastAct.current === 'remove' ? 'Remove Discount' : 'Apply Discount'}
          pin={pinStep ? pin : undefined}
          onTakenOver={() => (lastAct.current === 'remove' ? remove() : apply())}
        />
        <DialogFooter className="gap-2">
          <Button variant="outline" className="h-11" onClick={close} disabled={busy}>
            Cancel
          </Button>
          <Button className="h-11" disabled={disabled} onClick={() => void apply()}>
            {mainLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
