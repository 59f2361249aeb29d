// One order line: a percentage or fixed discount with a reason, or given free as a
// complimentary item, which always needs the manager's PIN.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import type { OrderItem } from '@/lib/bindings';
import { formatContext, formatCurrency } from '@/lib/format';
import type { ItemDiscountMode, LineForDiscount } from '@/lib/till-shapes';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { discountApi } from '../api';
import { discountOf, errorText, isPinError, itemValueValid, needsApproval, pinComplete, reasonTextFor, type DiscountType } from '../discount-rules';
import { useDiscountLimits, useDiscountReasons, useOrderRefresh } from '../hooks/use-offers';
import { PinStep, QuickValues, ReasonPicker, Toggle } from './discount-parts';

export interface ItemDiscountDialogProps {
  line: LineForDiscount | null;
  mode?: ItemDiscountMode;
  onClose: () => void;
  onChanged?: (item: OrderItem) => void;
}

// How the take-over that goes on with each act names it.
const TAKE_OVER_ACTS = { apply: 'Apply Discount', comp: 'Comp Item', remove: 'Remove Discount', uncomp: 'Remove Comp' } as const;

export function ItemDiscountDialog({ line, mode: openMode = 'discount', onClose, onChanged }: ItemDiscountDialogProps) {
  const reasons = useDiscountReasons().data ?? [];
  const limits = useDiscountLimits().data;
  const refresh = useOrderRefresh();
  const [mode, setMode] = useState<ItemDiscountMode>(openMode);
  const [type, setType] = useState<DiscountType>('percentage');
  const [value, setValue] = useState('');
  const [reasonId, setReasonId] = useState<string | undefined>();
  const [otherText, setOtherText] = useState('');
  const [compReason, setCompReason] = useState('');
  // The last act sent, which a take-over of the order's table goes on with.
  const lastAct = useRef<keyof typeof TAKE_OVER_ACTS>('apply');
  const [pinStep, setPinStep] = useState(false);
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [removing, setRemoving] = useState(false);
  const pinRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!line) return;
    setMode(openMode);
    setType('percentage');
    setValue('');
    setReasonId(reasons[0]?.id);
    setOtherText('');
    setCompReason('');
    setPinStep(false);
    setPin('');
    setError(null);
  }, [line, openMode]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (line && reasonId === undefined && reasons.length) setReasonId(reasons[0].id);
  }, [line, reasons, reasonId]);

  if (!line) return null;
  const lineAmount = line.unitPrice * line.quantity;
  const reason = reasons.find((r) => r.id === reasonId);
  const discount = mode === 'comp' ? lineAmount : discountOf(lineAmount, type, value);
  const valid = mode === 'comp' ? compReason.trim() !== '' : itemValueValid(type, value, lineAmount);
  const approval = mode === 'comp' || needsApproval(discount, reason, limits);

  const fail = (e: unknown, fallback: string) => {
    const text = errorText(e, fallback);
    setError(text);
    if (isPinError(text)) {
      setPin('');
      pinRef.current?.focus();
    }
  };
  const done = (item: OrderItem) => {
    refresh();
    onChanged?.(item);
  };

  const apply = async () => {
    lastAct.current = mode === 'comp' ? 'comp' : 'apply';
    if (approval && !pinStep) {
      setPinStep(true);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const item =
        mode === 'comp'
          ? await discountApi.compItem(line.orderItemId, { reason: compReason.trim(), managerPin: pin })
          : await discountApi.applyItemDiscount(line.orderItemId, {
              discountType: type,
              discountValue: Number(value),
              reasonId: reason?.id ?? '',
              reasonText: reasonTextFor(reason, otherText),
              managerPin: approval ? pin : undefined,
            });
      done(item);
      onClose();
    } catch (e) {
      fail(e, 'Failed to apply discount');
    } finally {
      setBusy(false);
    }
  };

  const remove = async (comp: boolean) => {
    lastAct.current = comp ? 'uncomp' : 'remove';
    setRemoving(true);
    setError(null);
    try {
      done(comp ? await discountApi.uncompItem(line.orderItemId) : await discountApi.removeItemDiscount(line.orderItemId));
      onClose();
    } catch (e) {
      fail(e, comp ? 'Failed to remove comp' : 'Failed to remove discount');
    } finally {
      setRemoving(false);
    }
  };

  const mainLabel = busy ? 'Applying...' : pinStep ? 'Confirm' : approval ? 'Continue' : 'Apply Discount'; // comp mode always passes the PIN step
  const disabled = !valid || busy || (pinStep && !pinComplete(pin));
  const symbol = formatContext.currencySymbol;

  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
        <DialogTitle>Item Discount</DialogTitle>
        <DialogDescription className="sr-only">Discount or comp one line of the order</DialogDescription>
        <div className="rounded-md border p-3">
          <div className="font-medium">{line.itemName}</div>
          {line.variantName && <div className="text-sm text-muted-foreground">{line.variantName}</div>}
          <div className="flex justify-between text-sm">
            <span className="text-muted-foreground">
              {line.quantity} x {formatCurrency(line.unitPrice)}
            </span>
            <span className="font-semibold">{formatCurrency(lineAmount)}</span>
          </div>
        </div>
        {line.isComp ? (
          <div className="space-y-2 rounded-md border border-emerald-300 bg-emerald-50 p-3 dark:bg-emerald-950/40">
            <div className="font-semibold">Complimentary</div>
            {line.compReason && <div className="text-sm">{line.compReason}</div>}
            <div className="text-sm font-medium">100% OFF</div>
            <Button variant="outline" className="h-11" disabled={removing} onClick={() => void remove(true)}>
              {removing ? 'Removing...' : 'Remove Comp'}
            </Button>
          </div>
        ) : (
          <>
            {line.discountAmount > 0 && (
              <div className="flex items-center justify-between rounded-md border bg-muted p-3">
                <div>
                  <div className="text-sm font-medium">Current Discount</div>
                  <div className="text-sm text-muted-foreground">
                    {line.discountPercent > 0 ? `${line.discountPercent}%` : 'Fixed'} · {formatCurrency(line.discountAmount)}
                  </div>
                </div>
                <Button variant="outline" className="h-11" disabled={removing} onClick={() => void remove(false)}>
                  Remove Discount
                </Button>
              </div>
            )}
            {pinStep ? (
              <PinStep
                title="Manager Approval Required"
                line={`${mode === 'comp' ? 'Comp' : 'Discount'} of ${formatCurrency(discount)} requires PIN`}
                pin={pin}
                onPin={setPin}
                pinRef={pinRef}
                backText="Back"
                onBack={() => {
                  setPinStep(false);
                  setPin('');
                }}
              />
            ) : (
              <div className="space-y-4">
                <Toggle
                  label="Mode"
                  value={mode}
                  onChange={(v) => setMode(v as ItemDiscountMode)}
                  options={[
                    { value: 'discount', label: 'Discount' },
                    { value: 'comp', label: 'Comp (Free)' },
                  ]}
                />
                {mode === 'discount' ? (
                  <>
                    <Toggle
                      label="Discount type"
                      value={type}
                      onChange={(v) => setType(v as DiscountType)}
                      options={[
                        { value: 'percentage', label: 'Percentage (%)' },
                        { value: 'fixed', label: `Fixed (${symbol})` },
                      ]}
                    />
                    <div className="space-y-2">
                      <Label htmlFor="item-discount-value">{type === 'percentage' ? 'Percentage' : 'Amount'}</Label>
                      <Input
                        id="item-discount-value"
                        className="h-11"
                        type="number"
                        inputMode="decimal"
                        min={0}
                        max={type === 'percentage' ? 100 : lineAmount}
                        value={value}
                        onChange={(e) => setValue(e.target.value)}
                      />
                    </div>
                    <QuickValues
                      values={type === 'percentage' ? [10, 20, 25, 50] : [20, 50, 100, Math.round(lineAmount / 2)]}
                      format={(v) => (type === 'percentage' ? `${v}%` : formatCurrency(v))}
                      onPick={(v) => setValue(String(v))}
                    />
                    <ReasonPicker id="item-discount-reason" reasons={reasons} reasonId={reasonId} onChange={setReasonId} otherText={otherText} onOtherText={setOtherText} suffix=" (Approval required)" />
                  </>
                ) : (
                  <div className="space-y-2">
                    <Label htmlFor="comp-reason">Comp Reason</Label>
                    <Input id="comp-reason" className="h-11" placeholder="e.g., Customer complaint, Manager comp" value={compReason} onChange={(e) => setCompReason(e.target.value)} />
                    <p className="text-sm text-muted-foreground">Comp will remove 100% of item cost. Requires manager approval.</p>
                  </div>
                )}
                {discount > 0 && (
                  <div className="space-y-1 rounded-md border p-3 text-sm" data-testid="discount-preview">
                    <div className="flex justify-between">
                      <span>Discount</span>
                      <span>-{formatCurrency(discount)}</span>
                    </div>
                    <div className="flex justify-between font-semibold">
                      <span>New Price</span>
                      <span>{formatCurrency(Math.max(0, lineAmount - discount))}</span>
                    </div>
                  </div>
                )}
                {approval && valid && <p className="text-sm font-medium text-orange-700 dark:text-orange-300">Manager approval required</p>}
              </div>
            )}
          </>
        )}
        <RefusalOrTakeOver
          error={error ?? undefined}
          act={TAKE_OVER_ACTS[lastAct.current]}
          pin={pinStep ? pin : undefined}
          onTakenOver={() => (lastAct.current === 'uncomp' || lastAct.current === 'remove' ? remove(lastAct.current === 'uncomp') : apply())}
        />
        <DialogFooter className="gap-2">
          <Button variant="outline" className="h-11" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          {!line.isComp && (
            <Button className="h-11" disabled={disabled} onClick={() => void apply()}>
              {mainLabel}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
