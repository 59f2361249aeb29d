// The step before payment: the customer (required for delivery) and, under GST, the buyer's GSTIN.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { counted } from '@/lib/format';
import { useBillTotals } from './use-bill-totals';
import { redemptionOffered, useCartStore } from './stores/cart-store';
import { CustomerSearch, TierBadge } from './customer-search';
import { useTillParts } from './till-parts';

const GSTIN = /^[0-9]{2}[A-Z]{5}[0-9]{4}[A-Z][1-9A-Z]Z[0-9A-Z]$/;

export function CustomerStepDialog({ open, onClose, onProceed }: { open: boolean; onClose: () => void; onProceed: () => void }) {
  const { PointsRedemptionPanel, LoyaltyHistorySheet } = useTillParts();
  const orderType = useCartStore((s) => s.orderType);
  const regime = useCartStore((s) => s.taxRegime);
  const cart = useCartStore();
  // After a reload the cart keeps the customer's id, name and phone but not the picked record.
  const customer = cart.selectedCustomer ?? (cart.customerId ? { id: cart.customerId, name: cart.customerName, phone: cart.customerPhone } : undefined);
  const grandTotal = useBillTotals().grandTotal;
  const [history, setHistory] = useState(false);
  const [gstin, setGstin] = useState('');
  const [leftBad, setLeftBad] = useState(false);
  // While a new customer is being entered, Enter and Escape belong to that dialog.
  const [creating, setCreating] = useState(false);
  useEffect(() => {
    if (!open) return;
    setGstin(useCartStore.getState().customerGstin ?? '');
    setLeftBad(false);
  }, [open]);

  const delivery = orderType === 'delivery';
  const gst = regime === 'india_gst';
  const text = gstin.trim();
  const gstinOk = !gst || text === '' || GSTIN.test(text);
  const canProceed = (!delivery || Boolean(customer)) && gstinOk;

  const proceed = () => {
    if (!canProceed) return;
    if (gst) useCartStore.getState().setCustomerGstin(text || undefined);
    onClose();
    onProceed();
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !creating && onClose()}>
      <DialogContent
        className="max-h-[95vh] max-w-md overflow-y-auto"
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !creating) {
            e.preventDefault();
            proceed();
          }
        }}
      >
        <DialogTitle>{delivery ? 'Customer Details Required' : 'Add Customer (Optional)'}</DialogTitle>
        <DialogDescription>
          {delivery
            ? 'Please add customer phone number. This is required for this order type.'
            : 'Add customer phone for loyalty points and digital receipt. You can skip this step.'}
        </DialogDescription>
        {customer ? (
          <div className="flex items-center justify-between rounded-md border p-3" data-testid="selected-customer">
            <div>
              <div className="flex items-center gap-2 font-medium">
                {customer.name} <TierBadge tier={customer.loyaltyTier} />
              </div>
              <div className="text-sm text-muted-foreground">
                {customer.phone}
                {customer.totalOrders != null && ` • ${counted(customer.totalOrders, 'order')}`}
              </div>
            </div>
            <div className="flex gap-2">
              <Button variant="outline" size="lg" className="px-4" onClick={() => setHistory(true)}>
                History
              </Button>
              <Button variant="outline" size="lg" className="px-4" onClick={() => useCartStore.getState().clearCustomer()}>
                Change
              </Button>
            </div>
          </div>
        ) : (
          <>
            <CustomerSearch onSelect={(c) => useCartStore.getState().setCustomer(c)} onCreatingChange={setCreating} />
            {delivery && <p className="rounded-md bg-amber-100 p-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">Customer phone is required for this order type</p>}
          </>
        )}
        {customer && redemptionOffered(cart) && (
          <PointsRedemptionPanel
            customerId={customer.id}
            grandTotal={grandTotal}
            points={cart.loyaltyPointsToRedeem}
            amount={cart.loyaltyRedemptionAmount}
            onSettings={useCartStore.getState().setLoyaltySettings}
            onRedeem={(points, amount) =>
              points > 0 ? useCartStore.getState().setLoyaltyRedemption(points, amount) : useCartStore.getState().clearLoyaltyRedemption()
            }
          />
        )}
        {gst && (
          <div className="space-y-1">
            <label htmlFor="customer-gstin" className="text-sm font-medium">
              Customer GSTIN (Optional)
            </label>
            <input
              id="customer-gstin"
              value={gstin}
              maxLength={15}
              onChange={(e) => {
                setGstin(e.target.value.toUpperCase());
                setLeftBad(false);
              }}
              onBlur={() => setLeftBad(text !== '' && !GSTIN.test(text))}
              placeholder="e.g., 22AAAAA0000A1Z5"
              className="h-11 w-full rounded-md border bg-background px-3 text-sm"
            />
            {leftBad ? (
              <p className="text-sm text-red-600">Invalid GSTIN format (expected: 15-char, e.g., 22AAAAA0000A1Z5)</p>
            ) : text.length === 15 && !GSTIN.test(text) ? (
              <p className="text-sm text-red-600">Invalid GSTIN format</p>
            ) : (
              <p className="text-xs text-muted-foreground">For B2B tax invoices. Leave blank for B2C.</p>
            )}
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" size="lg" className="px-4" onClick={onClose}>
            Cancel <span className="text-xs text-muted-foreground">[Esc]</span>
          </Button>
          <Button size="lg" className="px-4" disabled={!canProceed} onClick={proceed}>
            {delivery && !customer ? 'Add Customer First' : 'Continue'} <span className="text-xs opacity-70">[Enter]</span>
          </Button>
        </DialogFooter>
      </DialogContent>
      <LoyaltyHistorySheet open={history} onOpenChange={setHistory} customerId={customer?.id} customerName={customer?.name ?? ''} />
    </Dialog>
  );
}
