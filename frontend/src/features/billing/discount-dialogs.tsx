// The billing screen's discount, coupon and offer dialogs over the cart and its order: the
// offers feature's screens composed with the cart, which shows what they changed at once.
import { useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';
import { tillApi } from './api';
import type { CartLine } from './cart-totals';
import { useBillTotals } from './use-bill-totals';
import { useApplicableOffers } from './hooks/offer-queries';
import { orderKeys, useOrder } from './hooks/order-queries';
import { useCartStore } from './stores/cart-store';
import { useTillParts } from './till-parts';
import type { ApplicableOffer, Order, OrderItem } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { heldTableOf, type HeldTable } from '@/lib/table-holds';
import type { ItemDiscountMode, LineForDiscount } from '@/lib/till-shapes';

export type DiscountPanel = 'bill' | 'coupon' | 'offers' | null;
export interface LineDiscount {
  line: CartLine;
  mode: ItemDiscountMode;
}

/** The open order as stored, for the dialogs that show its discount and coupon. */
export function useOpenOrder() {
  return useOrder(useCartStore((s) => s.currentOrderId));
}

// The stored order's manual discount, shown in the cart's bill.
function showOrderDiscount(order: Order) {
  useCartStore.getState().setDiscount(order.discountAmount, order.discountReason ?? undefined);
}

function showLine(cartId: string, item: OrderItem) {
  useCartStore.setState((s) => ({
    items: s.items.map((l) => (l.id === cartId ? { ...l, discountPercent: item.discountPercent, discountAmount: item.discountAmount, isComp: item.isComp, totalPrice: item.totalPrice } : l)),
    touchedAt: Date.now(),
  }));
}

/** A write of these dialogs refused for a table someone else holds: the screen offers the take-over, which goes on with `resume`. */
export type OnHeldTable = (held: HeldTable, act: string, resume: () => Promise<void>) => void;

interface DiscountDialogsProps {
  panel: DiscountPanel;
  onPanel: (p: DiscountPanel) => void;
  lineDiscount: LineDiscount | null;
  onLineDiscount: (l: LineDiscount | null) => void;
  onHeldTable?: OnHeldTable;
}

function OpenDiscountDialogs({ panel, onPanel, lineDiscount, onLineDiscount, onHeldTable }: DiscountDialogsProps) {
  const { BillDiscountDialog, CouponDialog, AvailableOffersSheet, ItemDiscountDialog } = useTillParts();
  const cart = useCartStore();
  const orderId = cart.currentOrderId;
  const order = useOpenOrder().data;
  const queryClient = useQueryClient();
  // The order's figures changed on the back end: its lists and its own record read again.
  const refresh = (id: string) => {
    void queryClient.invalidateQueries({ queryKey: orderKeys.all });
    void queryClient.invalidateQueries({ queryKey: orderKeys.detail(id) });
  };
  const totals = useBillTotals();
  const context = useMemo(
    () => (panel === 'offers' ? { orderType: cart.orderType, subtotal: totals.subtotal, customerPhone: cart.customerPhone ?? null, hasManualDiscount: cart.discountAmount > 0, hasCoupon: Boolean(order?.couponCode) } : undefined),
    [panel, cart.orderType, totals.subtotal, cart.customerPhone, cart.discountAmount, order?.couponCode],
  );
  const cartItems = useMemo(
    () => cart.items.map((l) => ({ orderItemId: l.orderItemId ?? l.id, itemId: l.item.id, categoryId: l.item.categoryId, quantity: l.quantity, unitPrice: l.unitPrice, totalPrice: l.totalPrice })),
    [cart.items],
  );
  const applicable = useApplicableOffers(context, cartItems).data ?? [];

  const applyOffer = async (o: ApplicableOffer): Promise<void> => {
    useCartStore.getState().setAppliedOffer({ offer: { id: o.offer.id, name: o.offer.name }, calculatedDiscount: o.calculatedDiscount, affectedItems: o.affectedItems, reason: o.reason, autoApply: o.autoApply });
    if (!orderId) return;
    try {
      await tillApi.applyOffer(orderId, o.offer.id);
      refresh(orderId);
    } catch (e) {
      useCartStore.getState().clearAppliedOffer();
      const held = heldTableOf(e, useCartStore.getState().tableNumber);
      if (held && onHeldTable) return onHeldTable(held, 'Apply Offer', () => applyOffer(o));
      notify.error('Failed to apply offer', { description: String(e) });
    }
  };
  const removeOffer = async (): Promise<void> => {
    useCartStore.getState().clearAppliedOffer();
    if (!orderId) return;
    try {
      await tillApi.removeOffer(orderId);
      refresh(orderId);
    } catch (e) {
      const held = heldTableOf(e, useCartStore.getState().tableNumber);
      if (held && onHeldTable) return onHeldTable(held, 'Remove Offer', removeOffer);
      notify.error('Failed to remove offer', { description: String(e) });
    }
  };

  const line = lineDiscount?.line;
  const forDialog: LineForDiscount | null =
    line && line.orderItemId
      ? {
          orderItemId: line.orderItemId,
          itemName: line.item.name,
          variantName: line.variant?.name,
          quantity: line.quantity,
          unitPrice: line.unitPrice,
          discountAmount: line.discountAmount ?? 0,
          discountPercent: line.discountPercent ?? 0,
          isComp: Boolean(line.isComp),
        }
      : null;

  return (
    <>
      <BillDiscountDialog open={panel === 'bill'} orderId={orderId} order={order} subtotal={order?.subtotal ?? totals.subtotal} onClose={() => onPanel(null)} onChanged={showOrderDiscount} />
      <CouponDialog open={panel === 'coupon'} orderId={orderId} order={order} onClose={() => onPanel(null)} onChanged={showOrderDiscount} />
      <AvailableOffersSheet
        open={panel === 'offers'}
        offers={applicable}
        appliedOfferId={cart.appliedOffer?.offer.id}
        onClose={() => onPanel(null)}
        onApply={(o) => void applyOffer(o)}
        onRemove={() => void removeOffer()}
      />
      <ItemDiscountDialog
        line={forDialog}
        mode={lineDiscount?.mode}
        onClose={() => onLineDiscount(null)}
        onChanged={(item) => line && showLine(line.id, item)}
      />
    </>
  );
}

/** Mounted only while one of them is open, so that a closed dialog loads and renders nothing. */
export function DiscountDialogs(props: DiscountDialogsProps) {
  if (!props.panel && !props.lineDiscount) return null;
  return <OpenDiscountDialogs {...props} />;
}
