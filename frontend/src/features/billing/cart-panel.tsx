// The cart side of the billing screen: the lines, the preview of the bill and the buttons
// that turn the cart into an order.
import { memo, useEffect, useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { Minus, EllipsisVertical, Plus } from '@/components/ui/icons';
import { awaitsKitchen, type CartLine } from './cart-totals';
import { useBillTotals } from './use-bill-totals';
import { ChargeOverrideDialog, type ChargeType } from './charge-override-dialog';
import { redemptionOffered, useCartStore } from './stores/cart-store';
import { useTillParts } from './till-parts';
import { AGGREGATOR_NAMES } from '@/lib/constants';
import { formatCurrency } from '@/lib/format';
import { useMenuItems } from '@/lib/menu';
import { mergeClasses } from '@/lib/utils';

const LOCKED_LINE = 'Locked — partial payment made';
const LOCKED_ORDER = 'Order locked — collect remaining balance';

// The cart keeps the redemption; 0 points clear it.
const redeem = (points: number, amount: number) => {
  const cart = useCartStore.getState();
  if (points > 0) cart.setLoyaltyRedemption(points, amount);
  else cart.clearLoyaltyRedemption();
};

// A line already on the order changes only through the order's own cancel: dropped or
// lowered in the cart alone it would look gone while the bill still charges it.
const ON_ORDER = 'Already on the order — add it again from the menu';
// Bill discounts and coupons are written onto the stored order.
const NO_ORDER = 'Send the order to the kitchen or hold it first';
// A dish switched off (or deleted) since it went into the cart: the order takes no new line of it.
const OFF_MENU = 'Unavailable: remove it before the KOT';

/** Which platform's order the cart is, so that nobody bills it as a walk-in by mistake. */
function PlatformTag({ platform, number }: { platform: string; number?: string }) {
  const name = AGGREGATOR_NAMES[platform];
  return (
    <span className={mergeClasses('rounded px-2 py-0.5 text-xs font-semibold', name?.colorClass ?? 'bg-muted')} data-testid="cart-platform">
      {name?.label ?? platform}
      {number ? ` #${number}` : ''}
    </span>
  );
}

// A button's key, under its label: four buttons share the cart's width.
const KeyHint = ({ keys }: { keys: string }) => <span className="text-[10px] font-normal text-muted-foreground">[{keys}]</span>;

// Memoised: a tap re-renders only the line it touches, not the whole cart.
const Line = memo(function Line({
  line,
  locked,
  offMenu,
  onEditLine,
  onCancelLine,
  onDiscountLine,
}: {
  line: CartLine;
  locked: boolean;
  /** The menu no longer sells the line's dish, and the line is not on the order yet. */
  offMenu: boolean;
  onEditLine: (l: CartLine) => void;
  onCancelLine: (l: CartLine) => void;
  onDiscountLine: (l: CartLine, mode: 'discount' | 'comp') => void;
}) {
  const updateQuantity = useCartStore((s) => s.updateQuantity);
  const removeItem = useCartStore((s) => s.removeItem);
  const onOrder = Boolean(line.orderItemId);
  const onEditNotes = () => onEditLine(line);
  const onCancel = () => onCancelLine(line);
  const remove = () => (onOrder ? onCancel() : removeItem(line.id));
  return (
    <li
      className={mergeClasses('border-b px-3 py-1 focus:bg-accent focus:outline-none', offMenu && 'border-l-4 border-l-destructive bg-destructive/5')}
      data-testid="cart-line"
      tabIndex={-1}
      onKeyDown={(e) => {
        if (locked || (e.key !== 'Delete' && e.key !== 'Backspace') || e.target !== e.currentTarget) return;
        e.preventDefault();
        remove();
      }}
    >
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <div className="font-medium leading-tight">{line.item.name}</div>
          {offMenu && (
            <div className="text-xs font-semibold text-destructive" role="status">
              {OFF_MENU}
            </div>
          )}
          {line.isComp ? (
            <div className="text-xs font-medium text-emerald-700 dark:text-emerald-300">Complimentary</div>
          ) : (
            (line.discountAmount ?? 0) > 0 && <div className="text-xs font-medium text-emerald-700 dark:text-emerald-300">Discount -{formatCurrency(line.discountAmount ?? 0)}</div>
          )}
          {line.variant && <div className="text-xs text-muted-foreground">{line.variant.name}</div>}
          {line.addons.length > 0 && <div className="text-xs text-muted-foreground">+ {line.addons.map((a) => a.name).join(', ')}</div>}
          {line.notes && (
            <button type="button" className="text-left text-xs italic text-amber-700 dark:text-amber-400" onClick={onEditNotes}>
              {line.notes}
            </button>
          )}
        </div>
        <div className="shrink-0 text-right font-semibold leading-tight" data-testid="cart-line-total">
          {formatCurrency(line.totalPrice)}
        </div>
      </div>
      <div className="mt-0.5 flex items-center gap-2">
        <Button
          variant="outline"
          size="icon"
          className="h-11 w-11"
          aria-label={`Decrease ${line.item.name}`}
          title={locked ? LOCKED_LINE : undefined}
          disabled={locked}
          onClick={() => (onOrder ? onCancel() : updateQuantity(line.id, line.quantity - 1))}
        >
          <Minus className="h-4 w-4" />
        </Button>
        <span className="w-7 text-center font-semibold" data-testid="cart-line-quantity">
          {line.quantity}
        </span>
        <Button
          variant="outline"
          size="icon"
          className="h-11 w-11"
          aria-label={`Increase ${line.item.name}`}
          title={locked ? LOCKED_LINE : onOrder ? ON_ORDER : undefined}
          disabled={locked || onOrder}
          onClick={() => updateQuantity(line.id, line.quantity + 1)}
        >
          <Plus className="h-4 w-4" />
        </Button>
        <span className="text-sm text-muted-foreground">x {formatCurrency(line.unitPrice)}</span>
        {!locked && (
          <DropdownMenu modal={false}>
            <DropdownMenuTrigger asChild>
              <Button variant="ghost" size="icon" className="ml-auto h-11 w-11" aria-label="Item options" title="Item options">
                <EllipsisVertical className="h-4 w-4" />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              {onOrder && <DropdownMenuItem onSelect={() => onDiscountLine(line, 'discount')}>Item Discount</DropdownMenuItem>}
              {onOrder && !line.isComp && <DropdownMenuItem onSelect={() => onDiscountLine(line, 'comp')}>Comp Item</DropdownMenuItem>}
              {onOrder && <DropdownMenuItem onSelect={onCancel}>Cancel Item</DropdownMenuItem>}
              <DropdownMenuItem onSelect={onEditNotes}>Edit Notes</DropdownMenuItem>
              <DropdownMenuItem onSelect={remove}>Remove Item</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        )}
      </div>
    </li>
  );
});

interface Props {
  recallCount: number;
  holding: boolean;
  sending: boolean;
  creatingOrder: boolean;
  onHold: () => void;
  onRecall: () => void;
  onKot: () => void;
  onPay: () => void;
  onCancelItem: (line: CartLine) => void;
  onCancelOrder: () => void;
  onDiscountLine: (line: CartLine, mode: 'discount' | 'comp') => void;
  /** The bill discount, coupon and offers panels. */
  onDiscountPanel: (panel: 'bill' | 'coupon' | 'offers') => void;
}

export function CartPanel({ recallCount, holding, sending, creatingOrder, onHold, onRecall, onKot, onPay, onCancelItem, onCancelOrder, onDiscountLine, onDiscountPanel }: Props) {
  const { PointsRedemptionPanel, EditSpecialInstructionsDialog } = useTillParts();
  const state = useCartStore();
  const totals = useBillTotals();
  const { items, orderType, paymentLocked, currentOrderId, kotSent, orderStatus, deliveryPaymentMode } = state;
  const count = items.length;
  const showRedemption = redemptionOffered(state);
  const [editing, setEditing] = useState<CartLine | null>(null);
  const [charge, setCharge] = useState<ChargeType | null>(null);
  // What the menu sells now, as the grid shows it; nothing is marked until it is read.
  const menu = useMenuItems().data;
  const sold = useMemo(() => (menu ? new Set(menu.map((m) => m.id)) : undefined), [menu]);
  // A price changed meanwhile is the price the bill will charge: the cart shows it at once.
  useEffect(() => {
    if (menu) useCartStore.getState().followMenu(menu);
  }, [menu]);
  const offMenu = (l: CartLine) => !l.orderItemId && sold !== undefined && !sold.has(l.item.id);
  const chargesEditable = count > 0 && !state.aggregatorMetadata && !paymentLocked;
  const chargeRow = (type: ChargeType, label: string, amount: number, overridden: boolean, testId: string) => (
    <div className="flex items-center justify-between text-sm" key={label}>
      {chargesEditable ? (
        <button type="button" className="-my-3 min-h-11 text-left text-muted-foreground underline underline-offset-2" aria-label={`Modify ${label}`} onClick={() => setCharge(type)}>
          {label}
          {overridden && <span className="ml-1 text-xs text-amber-600 dark:text-amber-400">Modified</span>}
        </button>
      ) : (
        <span className="text-muted-foreground">
          {label}
          {overridden && <span className="ml-1 text-xs text-amber-600 dark:text-amber-400">Modified</span>}
        </span>
      )}
      <span data-testid={testId}>{formatCurrency(amount)}</span>
    </div>
  );
  // Any line the kitchen has not had can be sent, one on the order but never sent among them.
  const unsent = items.some(awaitsKitchen);
  const kotType = orderType === 'dine_in' || (orderType === 'delivery' && deliveryPaymentMode === 'cod');
  const payLabel = creatingOrder
    ? 'Creating Order...'
    : orderStatus === 'partially_paid'
      ? 'Pay Remaining'
      : currentOrderId
        ? 'Pay (Complete Order)'
        : orderType === 'takeaway' || (orderType === 'delivery' && deliveryPaymentMode === 'prepaid')
          ? 'Pay & Send to Kitchen'
          : 'Pay';
  const row = (label: string, amount: number, testId?: string) => (
    <div className="flex justify-between text-sm" key={label}>
      <span className="text-muted-foreground">{label}</span>
      <span data-testid={testId}>{formatCurrency(amount)}</span>
    </div>
  );

  return (
    <aside className="flex w-80 shrink-0 xl:w-[22rem] flex-col border-l bg-card" aria-label="Cart" data-testid="cart-panel">
      <div className="flex items-center justify-between border-b px-3 py-1">
        <h2 className="font-semibold">Current Order</h2>
        {state.aggregatorMetadata && <PlatformTag platform={state.aggregatorMetadata.platform} number={state.aggregatorMetadata.platformOrderNumber} />}
        <span className="flex items-center gap-1 text-sm text-muted-foreground">
          {count} {count === 1 ? 'item' : 'items'}
          {kotSent && !unsent && ' • KOT Sent'}
          {currentOrderId && (
            <DropdownMenu modal={false}>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Order options" title="Order options">
                  <EllipsisVertical className="h-4 w-4" />
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                <DropdownMenuItem className="text-destructive" onSelect={onCancelOrder}>
                  Cancel Order
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          )}
        </span>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto overscroll-contain">
        {count === 0 ? (
          currentOrderId && kotSent ? (
            <div className="p-6 text-center text-muted-foreground">
              <p className="font-medium">KOT sent to kitchen</p>
              <p className="text-sm">Add more items to this order</p>
            </div>
          ) : (
            <p className="p-6 text-center text-muted-foreground">No items in cart</p>
          )
        ) : (
          <ul>
            {items.map((l) => (
              <Line key={l.id} line={l} locked={paymentLocked} offMenu={offMenu(l)} onEditLine={setEditing} onCancelLine={onCancelItem} onDiscountLine={onDiscountLine} />
            ))}
          </ul>
        )}
      </div>
      {/* Two figures a row: the screen's height goes to the lines. */}
      <div className="grid grid-cols-2 gap-x-4 gap-y-0.5 border-t px-3 py-1.5" data-testid="cart-totals">
        {row('Subtotal', totals.subtotal, 'cart-subtotal')}
        {totals.discountAmount > 0 && row('Discount', -totals.discountAmount)}
        {totals.offerDiscountAmount > 0 && row('Offer Discount', -totals.offerDiscountAmount)}
        {(totals.serviceCharge > 0 || state.serviceChargeOverride != null) &&
          chargeRow('service', 'Service Charge', totals.serviceCharge, state.serviceChargeOverride != null, 'cart-service-charge')}
        {(totals.packagingCharge > 0 || state.packagingChargeOverride != null) &&
          chargeRow('packaging', 'Packaging', totals.packagingCharge, state.packagingChargeOverride != null, 'cart-packaging')}
        {[...totals.taxBreakdown].sort((a, b) => a.displayOrder - b.displayOrder).map((t) => row(t.componentName, t.taxAmount))}
        {showRedemption && (
          <div className="col-span-2">
          <PointsRedemptionPanel
            customerId={state.customerId}
            grandTotal={totals.grandTotal}
            points={state.loyaltyPointsToRedeem}
            amount={state.loyaltyRedemptionAmount}
            onRedeem={redeem}
            onSettings={useCartStore.getState().setLoyaltySettings}
          />
          </div>
        )}
        {totals.loyaltyRedemptionAmount > 0 && (
          <div className="flex justify-between text-sm font-medium text-emerald-700 dark:text-emerald-300">
            <span>Points Redeemed</span>
            <span data-testid="cart-points-redeemed">-{formatCurrency(totals.loyaltyRedemptionAmount)}</span>
          </div>
        )}
        {totals.roundOff !== 0 && row('Round Off', totals.roundOff)}
        <div className="col-span-2 flex justify-between text-lg font-bold leading-7">
          <span>Total</span>
          <span data-testid="cart-total">{formatCurrency(totals.grandTotal)}</span>
        </div>
      </div>
      <div className="grid grid-cols-3 gap-2 border-t px-2 pt-2" aria-label="Discounts">
        <Button variant="outline" className="h-11 px-2" disabled={!currentOrderId || paymentLocked} title={currentOrderId ? undefined : NO_ORDER} onClick={() => onDiscountPanel('bill')}>
          Discount
        </Button>
        <Button variant="outline" className="h-11 px-2" disabled={!currentOrderId || paymentLocked} title={currentOrderId ? undefined : NO_ORDER} onClick={() => onDiscountPanel('coupon')}>
          Coupon
        </Button>
        <Button variant="outline" className="h-11 px-2" disabled={count === 0 || paymentLocked} onClick={() => onDiscountPanel('offers')}>
          Offers
        </Button>
      </div>
      <div className={mergeClasses('grid gap-2 p-2', kotType ? 'grid-cols-4' : recallCount > 0 ? 'grid-cols-3' : 'grid-cols-2')}>
        <Button variant="outline" className="h-11 px-1" disabled={paymentLocked || count === 0} title={paymentLocked ? LOCKED_ORDER : undefined} onClick={() => useCartStore.getState().clearCart()}>
          Clear
        </Button>
        <Button variant="outline" className="h-11 flex-col gap-0 px-1 leading-tight" disabled={paymentLocked || count === 0 || holding} title={paymentLocked ? LOCKED_ORDER : undefined} onClick={onHold}>
          {holding ? 'Holding...' : 'Hold'} <KeyHint keys="F3" />
        </Button>
        {(kotType || recallCount > 0) && (
          <Button variant="outline" className="h-11 flex-col gap-0 px-1 leading-tight" disabled={recallCount === 0} onClick={onRecall}>
            Recall{recallCount > 0 ? ` (${recallCount})` : ''} <KeyHint keys="F4" />
          </Button>
        )}
        {kotType && (
          <Button variant="secondary" className="h-11 flex-col gap-0 px-1 leading-tight" disabled={!unsent || sending} onClick={onKot}>
            {sending ? 'Sending...' : 'KOT'} <KeyHint keys="F5" />
          </Button>
        )}
        <Button className="col-span-full h-12 text-base font-semibold" disabled={count === 0 || creatingOrder} onClick={onPay}>
          {payLabel} <span className="text-xs opacity-70">[F6]</span>
        </Button>
      </div>
      <EditSpecialInstructionsDialog
        line={editing && { id: editing.id, notes: editing.notes, itemName: editing.item.name }}
        onClose={() => setEditing(null)}
        onSave={(id, notes) => useCartStore.getState().updateItemNotes(id, notes)}
      />
      <ChargeOverrideDialog chargeType={charge} onClose={() => setCharge(null)} />
    </aside>
  );
}
