// A coupon code typed at the bill: checked first, then applied to the order.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import type { CouponValidation, Order } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { discountApi } from '../api';
import { errorText } from '../discount-rules';
import { useOrderRefresh } from '../hooks/use-offers';

export interface CouponDialogProps {
  open: boolean;
  orderId: string | undefined;
  order: Order | undefined;
  onClose: () => void;
  onChanged?: (order: Order) => void;
}

export function CouponDialog({ open, orderId, order, onClose, onChanged }: CouponDialogProps) {
  const refresh = useOrderRefresh();
  const [code, setCode] = useState('');
  const [result, setResult] = useState<CouponValidation | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [applying, setApplying] = useState(false);
  const [removing, setRemoving] = useState(false);

  const reset = () => {
    setCode('');
    setResult(null);
    setError(null);
  };
  useEffect(() => {
    if (open) reset();
  }, [open]);
  const close = () => {
    reset();
    onClose();
  };

  const check = async () => {
    const typed = code.trim();
    if (!typed) return;
    setError(null);
    if (!order) {
      setError('Order not found');
      return;
    }
    setChecking(true);
    try {
      setResult(await discountApi.validateCoupon(typed, order.subtotal, order.orderType, order.customerPhone ?? undefined));
    } catch (e) {
      setError(errorText(e, 'Failed to validate coupon'));
    } finally {
      setChecking(false);
    }
  };

  // The last act sent, which a take-over of the order's table goes on with.
  const lastAct = useRef<'apply' | 'remove'>('apply');
  const apply = async () => {
    if (!orderId || !result?.isValid) return;
    lastAct.current = 'apply';
    setApplying(true);
    setError(null);
    try {
      const updated = await discountApi.applyCoupon(orderId, { couponCode: code.trim().toUpperCase() });
      refresh(orderId);
      onChanged?.(updated);
      close();
    } catch (e) {
      setError(errorText(e, 'Failed to apply coupon'));
    } finally {
      setApplying(false);
    }
  };

  const remove = async () => {
    if (!orderId) return;
    lastAct.current = 'remove';
    setRemoving(true);
    setError(null);
    try {
      const updated = await discountApi.removeCoupon(orderId);
      refresh(orderId);
      onChanged?.(updated);
    } catch (e) {
      setError(errorText(e, 'Failed to remove coupon'));
    } finally {
      setRemoving(false);
    }
  };

  const applied = Boolean(order?.couponCode);
  const coupon = result?.coupon;

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
        <DialogTitle>Apply Coupon</DialogTitle>
        <DialogDescription className="sr-only">Check and apply a coupon code</DialogDescription>
        {applied && order ? (
          <div className="space-y-2 rounded-md border border-emerald-300 bg-emerald-50 p-3 dark:bg-emerald-950/40" data-testid="applied-coupon">
            <div className="text-sm text-muted-foreground">Applied Coupon</div>
            <div className="text-lg font-semibold">{order.couponCode}</div>
            <div className="text-sm">{formatCurrency(order.discountAmount)}</div>
            <Button variant="outline" className="h-11" disabled={removing} onClick={() => void remove()}>
              {removing ? 'Removing...' : 'Remove Coupon'}
            </Button>
          </div>
        ) : (
          <div className="space-y-3">
            <div className="space-y-2">
              <Label htmlFor="coupon-code">Coupon Code</Label>
              <div className="flex gap-2">
                <Input
                  id="coupon-code"
                  className="h-11 font-mono uppercase"
                  placeholder="Enter code"
                  autoFocus
                  value={code}
                  onChange={(e) => {
                    setCode(e.target.value.toUpperCase());
                    setResult(null);
                  }}
                  onKeyDown={(e) => {
                    if (e.key !== 'Enter' || !code.trim()) return;
                    e.preventDefault();
                    void (result?.isValid ? apply() : check());
                  }}
                />
                <Button variant="secondary" className="h-11" disabled={!code.trim() || checking} onClick={() => void check()}>
                  {checking ? '...' : 'Check'}
                </Button>
              </div>
            </div>
            {result ? (
              result.isValid && coupon ? (
                <div className="space-y-1 rounded-md border border-emerald-300 bg-emerald-50 p-3 dark:bg-emerald-950/40" data-testid="coupon-result">
                  <div className="font-semibold text-emerald-800 dark:text-emerald-200">Valid Coupon!</div>
                  <div className="text-sm">{coupon.description || 'Discount coupon'}</div>
                  <div className="text-sm">{coupon.discountType === 'percentage' ? `${coupon.discountValue}% off` : `${formatCurrency(coupon.discountValue)} off`}</div>
                  <div className="flex justify-between text-sm font-semibold">
                    <span>You save</span>
                    <span>{formatCurrency(result.discountAmount)}</span>
                  </div>
                </div>
              ) : (
                <ErrorBox>{result.errorMessage || 'Invalid coupon'}</ErrorBox>
              )
            ) : (
              !error && <p className="text-sm text-muted-foreground">Enter a coupon code and click "Check" to validate</p>
            )}
          </div>
        )}
        <RefusalOrTakeOver
          error={error ?? undefined}
          tableNumber={order?.tableNumber ?? undefined}
          act={lastAct.current === 'remove' ? 'Remove Coupon' : 'Apply Coupon'}
          onTakenOver={() => (lastAct.current === 'remove' ? remove() : apply())}
        />
        <DialogFooter className="gap-2">
          <Button variant="outline" className="h-11" onClick={close}>
            {applied ? 'Close' : 'Cancel'}
          </Button>
          {!applied && (
            <Button className="h-11" disabled={!result?.isValid || applying} onClick={() => void apply()}>
              {applying ? 'Applying...' : 'Apply Coupon'}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
