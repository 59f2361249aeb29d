// Cancelling one line of the open order, whole or in part. Once the kitchen has started on
// it (or its state cannot be read) a manager approves it, and the waste is recorded.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Minus, Plus } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { orderApi } from './api';
import { CANCEL_REASONS, kitchenStarted } from './order-dialog-rules';
import type { CancelOrderItemResult } from '@/lib/bindings';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { ReasonField, useApprovalForm } from './cancel-fields';

export interface LineToCancel {
  orderId: string;
  orderItemId: string;
  name: string;
  variant?: string;
  quantity: number;
}

export function CancelItemDialog({ line, onClose, onCancelled }: { line: LineToCancel | null; onClose: () => void; onCancelled: (r: CancelOrderItemResult) => void }) {
  const queryClient = useQueryClient();
  const [checking, setChecking] = useState(false);
  const [needsPin, setNeedsPin] = useState(false);
  const [qty, setQty] = useState(1);
  const form = useApprovalForm(CANCEL_REASONS);
  const { pin, setPin, pinRef, error, busy } = form;

  useEffect(() => {
    if (!line) return;
    setQty(line.quantity);
    form.reset();
    setChecking(true);
    let live = true;
    orderApi
      .getItemKotStatus(line.orderItemId)
      .then((status) => live && setNeedsPin(kitchenStarted(status)))
      .catch(() => live && setNeedsPin(true))
      .finally(() => live && setChecking(false));
    return () => {
      live = false;
    };
  }, [line]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!line) return null;
  const partial = qty < line.quantity;

  const confirm = () =>
    form.submit(
      needsPin,
      async (reason) => {
        const result = await orderApi.cancelOrderItem(line.orderId, line.orderItemId, {
          reason,
          managerPin: needsPin ? pin : undefined,
          cancelQty: partial ? qty : undefined,
        });
        for (const root of [QUERY_ROOTS.orders, QUERY_ROOTS.kots, QUERY_ROOTS.tables]) void queryClient.invalidateQueries({ queryKey: [root] });
        onCancelled(result);
        onClose();
      },
      'Failed to cancel item',
    );

  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
        <DialogTitle>Cancel Item</DialogTitle>
        <DialogDescription className="sr-only">Cancel a line of the order</DialogDescription>
        {checking ? (
          <div className="flex items-center gap-2 text-sm text-muted-foreground">
            <Spinner className="h-4 w-4" /> Checking item status...
          </div>
        ) : (
          <>
            <div className="rounded-md border p-3">
              <div className="font-medium">{line.name}</div>
              {line.variant && <div className="text-sm text-muted-foreground">{line.variant}</div>}
              <div className="text-sm text-muted-foreground">Current qty: {line.quantity}</div>
            </div>
            {line.quantity > 1 && (
              <div className="space-y-1">
                <div className="text-sm font-medium">Quantity to Cancel</div>
                <div className="flex items-center gap-2">
                  <Button variant="outline" size="icon" className="h-11 w-11" aria-label="Fewer to cancel" disabled={qty <= 1} onClick={() => setQty(qty - 1)}>
                    <Minus className="h-4 w-4" />
                  </Button>
                  <span className="w-8 text-center font-semibold" data-testid="cancel-qty">
                    {qty}
                  </span>
                  <Button variant="outline" size="icon" className="h-11 w-11" aria-label="More to cancel" disabled={qty >= line.quantity} onClick={() => setQty(qty + 1)}>
                    <Plus className="h-4 w-4" />
                  </Button>
                  <Button variant="ghost" className="h-11" onClick={() => setQty(line.quantity)}>
                    Cancel All
                  </Button>
                </div>
              </div>
            )}
            <div className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
              {needsPin ? (
                <>
                  <p className="font-semibold">Item is being prepared</p>
                  <p>This item has been sent to the kitchen. Cancelling will record wastage. Manager approval required.</p>
                </>
              ) : partial ? (
                <>
                  <p className="font-semibold">
                    Cancel {qty} of {line.quantity}?
                  </p>
                  <p>Quantity will be reduced and totals recalculated.</p>
                </>
              ) : (
                <>
                  <p className="font-semibold">Cancel this item?</p>
                  <p>Item will be removed from the order.</p>
                </>
              )}
            </div>
            {needsPin && <ManagerPinField ref={pinRef} id="cancel-item-pin" label="Manager PIN" value={pin} onChange={setPin} />}
            <ReasonField id="cancel-item-reason" label="Cancel Reason" {...form.reasonProps} />
            <RefusalOrTakeOver error={error} act={partial ? `Cancel ${qty}` : 'Cancel Item'} pin={needsPin ? pin : undefined} onTakenOver={confirm} />
          </>
        )}
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={busy} onClick={onClose}>
            Keep Item
          </Button>
          <Button variant="destructive" size="lg" className="flex-1" disabled={busy || checking} onClick={() => void confirm()}>
            {busy ? 'Cancelling...' : partial ? `Cancel ${qty}` : 'Cancel Item'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
