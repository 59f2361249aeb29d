// Changing the service or packaging charge of the cart. Lowering a charge below its default
// needs a manager; once the order exists the program keeps the override and checks the PIN.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { orderApi } from './api';
import { useBillTotals } from './use-bill-totals';
import { useCartStore } from './stores/cart-store';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { settingsApi } from '@/lib/settings';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { errorMessage } from '@/lib/utils';

export type ChargeType = 'service' | 'packaging';
const LABELS: Record<ChargeType, string> = { service: 'Service Charge', packaging: 'Packaging' };

/** Why the amount cannot be applied, or null. */
export function chargeAmountError(text: string): string | null {
  if (text.trim() === '') return 'Enter an amount';
  const n = Number(text);
  if (!Number.isFinite(n) || n < 0) return 'Enter a valid amount (0 or more)';
  return null;
}


export function ChargeOverrideDialog({ chargeType, onClose }: { chargeType: ChargeType | null; onClose: () => void }) {
  const [amount, setAmount] = useState('');
  const [reason, setReason] = useState('');
  const [pin, setPin] = useState('');
  const [askPin, setAskPin] = useState(false);
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  const label = chargeType ? LABELS[chargeType] : '';
  // The charge the bill would carry without an override: the order's own once it exists.
  const bill = useBillTotals();
  const fallback = chargeType === 'service' ? bill.defaultServiceCharge : chargeType === 'packaging' ? bill.defaultPackagingCharge : 0;
  const queryClient = useQueryClient();
  const override = useCartStore((s) => (chargeType === 'service' ? s.serviceChargeOverride : chargeType === 'packaging' ? s.packagingChargeOverride : null));
  const orderId = useCartStore((s) => s.currentOrderId);

  useEffect(() => {
    if (!chargeType) return;
    setAmount(String(override ?? fallback));
    setReason('');
    setPin('');
    setAskPin(false);
    setError(undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chargeType]);

  const follow = (value: number | null) => {
    const s = useCartStore.getState();
    if (chargeType === 'service') s.setServiceChargeOverride(value);
    else s.setPackagingChargeOverride(value);
  };

  // The last act sent, which a take-over of the order's table goes on with.
  const lastAct = useRef<'apply' | 'reset'>('apply');
  const apply = async () => {
    if (!chargeType) return;
    lastAct.current = 'apply';
    const problem = chargeAmountError(amount);
    if (problem) return setError(problem);
    const value = Number(amount);
    const lowering = value < fallback;
    setBusy(true);
    setError(undefined);
    try {
      if (orderId) {
        try {
          const order = await orderApi.overrideOrderCharge(orderId, { chargeType, overrideAmount: value, reason: reason.trim() || null, managerPin: pin || null });
          follow((chargeType === 'service' ? order.serviceChargeOverride : order.packagingChargeOverride) ?? value);
          void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.orders] });
        } catch (e) {
          if (errorMessage(e).includes('Manager PIN required')) {
            setAskPin(true);
            setError('Manager PIN required to lower this charge');
            return;
          }
          throw e;
        }
      } else {
        if (lowering) {
          if (!askPin || !pin) {
            setAskPin(true);
            setError('Manager PIN required to lower this charge');
            return;
          }
          try {
            await settingsApi.verifyManagerPin(pin);
          } catch {
            setPin('');
            setError('Invalid manager PIN');
            return;
          }
        }
        follow(value);
      }
      notify.success(`${label} updated`);
      onClose();
    } catch (e) {
      setError(errorMessage(e) || `Failed to update ${label}`);
    } finally {
      setBusy(false);
    }
  };

  const reset = async () => {
    if (!chargeType) return;
    lastAct.current = 'reset';
    setBusy(true);
    setError(undefined);
    try {
      if (orderId) {
        await orderApi.resetOrderCharge(orderId, chargeType);
        void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.orders] });
      }
      follow(null);
      notify.success(`${label} reset to default`);
      onClose();
    } catch (e) {
      setError(errorMessage(e) || `Failed to reset ${label}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={chargeType !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-sm">
        <DialogHeader>
          <DialogTitle>{`Modify ${label}`}</DialogTitle>
          <DialogDescription>{`Default: ${formatCurrency(fallback)}`}</DialogDescription>
        </DialogHeader>
        <form
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            void apply();
          }}
        >
          <div className="space-y-1">
            <Label htmlFor="charge-amount">Amount</Label>
            <Input id="charge-amount" autoFocus className="h-11" type="number" min={0} step={0.01} value={amount} onChange={(e) => setAmount(e.target.value)} />
          </div>
          <div className="space-y-1">
            <Label htmlFor="charge-reason">Reason (optional)</Label>
            <Input id="charge-reason" className="h-11" value={reason} onChange={(e) => setReason(e.target.value)} />
          </div>
          {askPin && (
            <ManagerPinField id="charge-pin" label="Manager PIN" value={pin} onChange={setPin} />
          )}
          <RefusalOrTakeOver
            error={error}
            tableNumber={useCartStore.getState().tableNumber}
            act={lastAct.current === 'reset' ? 'Reset to Default' : 'Apply'}
            pin={askPin ? pin : undefined}
            onTakenOver={() => (lastAct.current === 'reset' ? reset() : apply())}
          />
          <DialogFooter className="gap-2">
            {override != null && (
              <Button type="button" variant="outline" className="h-11" disabled={busy} onClick={() => void reset()}>
                Reset to Default
              </Button>
            )}
            <Button type="button" variant="outline" className="h-11" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" className="h-11" disabled={busy}>
              Apply
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
