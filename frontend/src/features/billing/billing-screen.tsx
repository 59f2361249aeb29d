// The cashier's working screen: menu on the left, the cart on the right, the order flows
// behind the cart's buttons and the function keys.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { NamedCount } from '@/components/ui/count-bubble';
import { Bike } from '@/components/ui/icons';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { SuccessCelebration } from '@/components/ui/success-celebration';
import { awaitsKitchen, type CartLine, type OrderType } from './cart-totals';
import { orderApi } from './api';
import { useHeldOrders, useNeedsRepaymentOrders, usePendingCodOrders, useReadyForPickupOrders } from './hooks/order-queries';
import { useTillListEvents } from './hooks/use-till-list-events';
import { useFollowStoredOrder } from './hooks/use-stored-order';
import { useCartStore, type AggregatorMetadata } from './stores/cart-store';
import { useCategories } from '@/lib/menu';
import { useSettings } from '@/lib/settings';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CancelOrderItemResult, MenuItem, Order } from '@/lib/bindings';
import { isAlcoholCategory } from '@/lib/format';
import { notify } from '@/lib/notify';
import type { HeldTable } from '@/lib/table-holds';
import type { ItemOptionSelection } from '@/lib/till-shapes';
import { mergeClasses } from '@/lib/utils';
import { CancelItemDialog, type LineToCancel } from './cancel-item-dialog';
import { CancelOrderDialog, cancelDoneText } from './cancel-order-dialog';
import { CartPanel } from './cart-panel';
import { CustomerStepDialog } from './customer-step-dialog';
import { DiscountDialogs, type DiscountPanel, type LineDiscount } from './discount-dialogs';
import { NotStoredNote, RefusedAfterTakeOverNote, TakenOverNote } from './held-lines';
import { MenuPanel } from './menu-panel';
import { PendingCodPanel, ReadyForPickupPanel } from './follow-up-panels';
import { OrderHistoryPanel } from './order-history-panel';
import { PaymentDialog } from './payment-dialog';
import { OrderTypeExtras, PosTopBar, RoomedLabel, type MoreEntry } from './pos-top-bar';
import { RecallOrdersPanel } from './recall-orders-panel';
import { RefundsPanel } from './refunds-panel';
import { ShortcutHelp } from './shortcut-help';
import { useTillParts, type AggregatorParts, type ShiftPrompt } from './till-parts';
import { REFUSED_ACT_LABELS, loadOrderIntoCart, useBillingFlows } from './use-billing-flows';

const ORDER_TYPES: { type: OrderType; label: string; flag: 'enableDineIn' | 'enableTakeaway' | 'enableDelivery' }[] = [
  { type: 'dine_in', label: 'Dine In', flag: 'enableDineIn' },
  { type: 'takeaway', label: 'Takeaway', flag: 'enableTakeaway' },
  { type: 'delivery', label: 'Delivery', flag: 'enableDelivery' },
];

// A dialog still sliding out (the table sheet after a table is picked) no longer holds the keys.
function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"]:not([data-state="closed"]), [role="alertdialog"]:not([data-state="closed"])') !== null;
}

function typing(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable);
}

export interface BillingScreenProps {
  /** Whether to ask for a shift, kept for as long as the till is shown. */
  shiftPrompt: ShiftPrompt;
  onOpenSettings?: () => void;
  /** The "More" entries of screens the shell around the billing screen owns. */
  sessionEntries?: readonly MoreEntry[];
  /** The signed-in user's menu, shown at the top bar's right. */
  userMenu?: ReactNode;
}

/** A till without platform orders: nothing to open, nothing waiting, nothing to announce. */
const NO_AGGREGATORS: AggregatorParts = {
  OrdersPanel: () => null,
  RecordOrderDialog: () => null,
  usePendingCount: () => 0,
  useNewOrderNotices: () => undefined,
};

/** Without the bar's recipe list every liquor item may be sold. */
const unknownRecipes = (): ReadonlySet<string> | undefined => undefined;

export function BillingScreen({ shiftPrompt, onOpenSettings, sessionEntries = [], userMenu }: BillingScreenProps) {
  const { KitchenDisplay, KotPanel, TableSheet, HeldTableDialog, ItemOptionsDialog, CashEntryDialog, OpenShiftDialog, useCompleteDrinkRecipes = unknownRecipes, DrinkRecipeMissingDialog, aggregators } =
    useTillParts();
  const { OrdersPanel, RecordOrderDialog, usePendingCount, useNewOrderNotices } = aggregators ?? NO_AGGREGATORS;
  const completeRecipes = useCompleteDrinkRecipes();
  const [noRecipe, setNoRecipe] = useState<string | null>(null);
  const settings = useSettings().data;
  const categories = useCategories().data;
  const orderType = useCartStore((s) => s.orderType);
  const deliveryPaymentMode = useCartStore((s) => s.deliveryPaymentMode);
  const liquorCategoryIds = useCartStore((s) => s.liquorCategoryIds);
  const [optionsItem, setOptionsItem] = useState<MenuItem | null>(null);
  const [paying, setPaying] = useState<Order | null>(null);
  const [recallOpen, setRecallOpen] = useState(false);
  const [customerStep, setCustomerStep] = useState(false);
  const [tablePicker, setTablePicker] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [codOpen, setCodOpen] = useState(false);
  const [pickupOpen, setPickupOpen] = useState(false);
  const [cashOpen, setCashOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const canSeeDashboard = useAuthStore((s) => s.permissions.includes('screen:dashboard'));
  const [kitchenOpen, setKitchenOpen] = useState(false);
  const cartOrderId = useCartStore((s) => s.currentOrderId);
  const canSeeKitchen = useAuthStore((s) => s.permissions.includes('screen:kds'));
  const [refundsOpen, setRefundsOpen] = useState(false);
  const canRefund = useAuthStore((s) => s.permissions.includes('payment:refund'));
  const codCount = usePendingCodOrders().data?.length ?? 0;
  const pickupCount = useReadyForPickupOrders().data?.length ?? 0;
  // Every list and count of the till follows each payment, refund and ticket change within a second.
  useTillListEvents();
  const canSeeReports = useAuthStore((s) => s.permissions.includes('screen:reports'));
  const navigate = useNavigate();
  const canSeeHistory = useAuthStore((s) => s.permissions.includes('report:own_shift') || s.permissions.includes('screen:reports'));
  const waitingForTable = useRef<MenuItem | null>(null);
  const tableNumber = useCartStore((s) => s.tableNumber);
  const canPickTables = useAuthStore((s) => s.permissions.includes('screen:tables'));
  const [cancelLine, setCancelLine] = useState<LineToCancel | null>(null);
  const [discountPanel, setDiscountPanel] = useState<DiscountPanel>(null);
  const [lineDiscount, setLineDiscount] = useState<LineDiscount | null>(null);
  const [cancelOrderId, setCancelOrderId] = useState<string | null>(null);
  // An act of the cart's dialogs (an offer) refused for a table someone else holds, to go on with once taken over.
  const [heldForAct, setHeldForAct] = useState<{ held: HeldTable; act: string; resume: () => Promise<void> } | null>(null);
  const visible = useRef<MenuItem[]>([]);
  const searchRef = useRef<HTMLInputElement>(null);
  const held = useHeldOrders().data ?? [];
  const repay = useNeedsRepaymentOrders().data ?? [];
  const recallCount = held.length + repay.length;

  const [aggregatorsOpen, setAggregatorsOpen] = useState(false);
  const [recordingPlatformOrder, setRecordingPlatformOrder] = useState(false);
  const pendingPlatformOrders = usePendingCount();
  const canSeeAggregators = useAuthStore((s) => s.permissions.includes('screen:aggregators'));
  const showAggregatorButton = Boolean(aggregators) && canSeeAggregators && (settings?.showAggregatorButton !== false || pendingPlatformOrders > 0);
  useNewOrderNotices(useCallback(() => setAggregatorsOpen(true), []));
  // A platform's order taken off its tablet starts a cart of its own, priced as the platform's.
  const startPlatformOrder = useCallback((metadata: AggregatorMetadata) => {
    const s = useCartStore.getState();
    s.clearCart();
    s.setAggregatorMetadata(metadata);
  }, []);

  const flows = useBillingFlows({ onPaymentReady: setPaying, printPreview: settings?.printPreviewEnabled ?? false });
  // The cart lists its order's lines under its figures as stored, wherever they were written.
  useFollowStoredOrder();

  // The cart prices itself with the restaurant's own settings.
  useEffect(() => {
    if (settings) useCartStore.getState().applySettings(settings);
    if (settings?.appName) document.title = settings.appName;
  }, [settings]);
  useEffect(() => {
    if (!categories) return;
    useCartStore.getState().setLiquorCategoryIds(categories.filter((c) => isAlcoholCategory(c.id, categories)).map((c) => c.id));
  }, [categories]);

  const enabledTypes = useMemo(() => ORDER_TYPES.filter((t) => (settings ? settings[t.flag] : true)), [settings]);
  // The types whose own controls the top bar keeps room for: those it offers, and the cart's own.
  const offers = (type: string) => type === orderType || enabledTypes.some((t) => t.type === type);
  useEffect(() => {
    if (enabledTypes.length && !enabledTypes.some((t) => t.type === useCartStore.getState().orderType)) {
      useCartStore.getState().setOrderType(enabledTypes[0].type);
    }
  }, [enabledTypes]);

  const changeOrderType = useCallback((type: OrderType) => {
    const s = useCartStore.getState();
    if (s.aggregatorMetadata || s.orderType === type) return;
    if (s.currentOrderId) {
      notify.error('Cannot change order type', { description: 'Complete or cancel the current order first.' });
      return;
    }
    if (type !== 'dine_in') {
      const liquorLines = s.items.filter((l) => s.liquorCategoryIds.has(l.item.categoryId));
      if (liquorLines.length) {
        s.removeItemsByCartIds(liquorLines.map((l) => l.id));
        notify.warning(`${liquorLines.length} liquor item${liquorLines.length > 1 ? 's' : ''} removed`, { description: 'Liquor cannot be sold for takeaway or delivery' });
      }
    }
    useCartStore.getState().setOrderType(type);
    if (type === 'dine_in') setTablePicker(true);
  }, []);

  // Leaving the table sheet without picking a table makes a dine-in cart that has no table yet a
  // takeaway one; a cart already at its table (its order among it) stays as it was.
  const leaveWithoutTable = useCallback(() => {
    const s = useCartStore.getState();
    if (s.orderType === 'dine_in' && !s.tableNumber && !s.currentOrderId) changeOrderType('takeaway');
  }, [changeOrderType]);
  const leavingSwitches = orderType === 'dine_in' && !tableNumber && !cartOrderId;

  // A liquor item without its drink recipe would leave the bar's stock untouched when poured.
  const recipeMissing = useCallback(
    (item: MenuItem) => Boolean(completeRecipes) && item.station === 'bar' && liquorCategoryIds.has(item.categoryId) && !completeRecipes?.has(item.id),
    [completeRecipes, liquorCategoryIds],
  );

  // A dine-in line needs its table first; the tapped item opens once the table is chosen.
  const pick = useCallback((item: MenuItem) => {
    if (recipeMissing(item)) {
      setNoRecipe(item.name);
      return;
    }
    const s = useCartStore.getState();
    if (s.orderType === 'dine_in' && !s.tableNumber) {
      waitingForTable.current = item;
      setTablePicker(true);
      return;
    }
    setOptionsItem(item);
  }, [recipeMissing]);
  const rememberVisible = useCallback((items: MenuItem[]) => {
    visible.current = items;
  }, []);

  const addToCart = useCallback((sel: ItemOptionSelection) => {
    const s = useCartStore.getState();
    if (s.paymentLocked) {
      notify.error('Order is payment-locked', { description: 'Items cannot be modified after partial payment. Collect the remaining balance to complete.' });
      return;
    }
    s.addItem(sel.item, sel.variant, sel.addons, sel.quantity, sel.notes);
  }, []);

  const cancelItem = useCallback((l: CartLine) => {
    const orderId = useCartStore.getState().currentOrderId;
    if (orderId && l.orderItemId) setCancelLine({ orderId, orderItemId: l.orderItemId, name: l.item.name, variant: l.variant?.name, quantity: l.quantity });
  }, []);

  const lineCancelled = useCallback((r: CancelOrderItemResult) => {
    const s = useCartStore.getState();
    if (r.orderCancelled) {
      s.clearCart();
      notify.success('Order cancelled (last item removed)');
    } else if (r.cancelType === 'partial_qty') {
      const line = s.items.find((l) => l.orderItemId === r.orderItemId);
      if (line) s.updateQuantity(line.id, r.remainingQty);
      notify.success(`Qty reduced to ${r.remainingQty}`);
    } else {
      s.removeItemsByOrderItemIds([r.orderItemId]);
      notify.success('Item cancelled');
    }
  }, []);

  // An empty cart has nothing to pay for, with an order or without.
  const pay = useCallback(() => {
    if (useCartStore.getState().items.length === 0) return;
    setCustomerStep(true);
  }, []);

  const kot = useCallback(() => {
    const s = useCartStore.getState();
    const kotType = s.orderType === 'dine_in' || (s.orderType === 'delivery' && s.deliveryPaymentMode === 'cod');
    if (!kotType || !s.items.some(awaitsKitchen)) return;
    void flows.sendToKitchen();
  }, [flows]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (kitchenOpen) return;
      const fKey = /^F\d+$/.test(e.key);
      // F1 also closes the help it opened, over which the other keys rest.
      if (e.key === 'F1') {
        e.preventDefault();
        if (helpOpen || !dialogOpen()) setHelpOpen((o) => !o);
        return;
      }
      if (dialogOpen() && e.key !== 'Escape') return;
      if (typing(e.target) && !fKey && e.key !== 'Escape') return;
      const s = useCartStore.getState();
      if (e.key === 'F2') {
        e.preventDefault();
        searchRef.current?.focus();
      } else if (e.key === 'F3') {
        e.preventDefault();
        void flows.hold();
      } else if (e.key === 'F4') {
        e.preventDefault();
        setRecallOpen(true);
      } else if (e.key === 'F5') {
        e.preventDefault();
        kot();
      } else if (e.key === 'F6') {
        e.preventDefault();
        pay();
      } else if (e.key === 'F7') {
        e.preventDefault();
        if (canSeeDashboard) navigate('/dashboard');
      } else if (e.key === 'F8') {
        e.preventDefault();
        if (canSeeHistory) setHistoryOpen(true);
      } else if (e.key === 'F9') {
        e.preventDefault();
        if (canSeeReports) navigate('/reports');
      } else if (e.key === 'Escape' && typing(e.target)) {
        (e.target as HTMLElement).blur();
      } else if (e.altKey && ['1', '2', '3'].includes(e.key)) {
        e.preventDefault();
        const t = ORDER_TYPES[Number(e.key) - 1];
        if (enabledTypes.some((x) => x.type === t.type)) changeOrderType(t.type);
      } else if (e.altKey && (e.key === 'k' || e.key === 'K')) {
        e.preventDefault();
        if (canSeeKitchen) setKitchenOpen(true);
      } else if (e.altKey && (e.key === 't' || e.key === 'T')) {
        e.preventDefault();
        if (s.orderType === 'dine_in') setTablePicker(true);
      } else if (e.altKey && (e.key === 'a' || e.key === 'A')) {
        e.preventDefault();
        if (aggregators) setAggregatorsOpen(true);
      } else if (e.ctrlKey && (e.key === 'n' || e.key === 'N')) {
        e.preventDefault();
        if (aggregators) setRecordingPlatformOrder(true);
      } else if (e.ctrlKey && e.key === 'Backspace') {
        e.preventDefault();
        if (!s.paymentLocked) s.clearCart();
      } else if (!e.ctrlKey && !e.altKey && !e.metaKey && /^[1-9]$/.test(e.key)) {
        const item = visible.current[Number(e.key) - 1];
        if (item) {
          e.preventDefault();
          pick(item);
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [flows, kot, pay, pick, changeOrderType, enabledTypes, canSeeHistory, canSeeDashboard, canSeeReports, canSeeKitchen, kitchenOpen, navigate, helpOpen, aggregators]);

  const more: MoreEntry[] = [
    ...sessionEntries,
    ...(canSeeKitchen ? [{ label: 'Kitchen Display' as const, shortcut: 'Alt+K', onSelect: () => setKitchenOpen(true) }] : []),
    ...(canSeeDashboard ? [{ label: 'Dashboard' as const, shortcut: 'F7', onSelect: () => navigate('/dashboard') }] : []),
    ...(canSeeHistory
      ? [
          { label: 'Cash In/Out' as const, onSelect: () => setCashOpen(true) },
          { label: 'Order History' as const, shortcut: 'F8', onSelect: () => setHistoryOpen(true) },
        ]
      : []),
    ...(canRefund ? [{ label: 'Refunds' as const, onSelect: () => setRefundsOpen(true) }] : []),
    ...(canSeeReports ? [{ label: 'Reports' as const, shortcut: 'F9', onSelect: () => navigate('/reports') }] : []),
  ];

  if (kitchenOpen) return <KitchenDisplay onBack={() => setKitchenOpen(false)} onOpenPrinterSettings={onOpenSettings} />;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="billing-screen">
      <PosTopBar
        restaurantName={settings?.restaurantName}
        orderControls={
          <>
            {enabledTypes.length > 1 && (
              <div role="tablist" aria-label="Order type" className="flex shrink-0 gap-1 rounded-md bg-muted p-0.5">
                {enabledTypes.map((t) => (
                  <button
                    key={t.type}
                    type="button"
                    role="tab"
                    aria-selected={orderType === t.type}
                    onClick={() => changeOrderType(t.type)}
                    className={mergeClasses('min-h-11 rounded px-2 text-sm font-medium xl:px-3', orderType === t.type ? 'bg-background shadow' : 'text-muted-foreground hover:text-foreground')}
                  >
                    {t.label}
                  </button>
                ))}
              </div>
            )}
            <OrderTypeExtras
              shown={orderType}
              forms={{
                ...(canPickTables && offers('dine_in') && {
                  dine_in: (
                    <Button variant="outline" className="h-11 px-3" onClick={() => setTablePicker(true)}>
                      <RoomedLabel room="Select Table">{tableNumber ? `Table ${tableNumber}` : 'Select Table'}</RoomedLabel>
                    </Button>
                  ),
                }),
                ...(offers('delivery') && {
                  delivery: (
                    <div className="flex gap-1 rounded-md bg-muted p-0.5" aria-label="Delivery payment">
                      {(['prepaid', 'cod'] as const).map((m) => (
                        <button
                          key={m}
                          type="button"
                          aria-pressed={deliveryPaymentMode === m}
                          onClick={() => useCartStore.getState().setDeliveryPaymentMode(m)}
                          className={mergeClasses('min-h-11 rounded px-3 text-sm font-medium', deliveryPaymentMode === m ? 'bg-background shadow' : 'text-muted-foreground')}
                        >
                          {m === 'prepaid' ? 'Prepaid' : 'COD'}
                        </button>
                      ))}
                    </div>
                  ),
                }),
              }}
            />
          </>
        }
        followUps={
          <>
            {/* Each count stands on its button's corner: a count that comes or grows moves no button
                beside it. The platforms' button comes first, so that where a restaurant hides it until an
                order waits, its coming takes the room its absence left and moves no button either. */}
            {showAggregatorButton && (
              <Button variant="outline" className="relative h-11 gap-2 px-3" onClick={() => setAggregatorsOpen(true)}>
                <Bike className="h-4 w-4 xl:hidden" />
                {/* Named but not written out on a narrow screen, as "More" is: the bar keeps to one row. */}
                <span className="sr-only xl:not-sr-only">Aggregator</span>
                <NamedCount count={pendingPlatformOrders} data-testid="aggregator-count" />
              </Button>
            )}
            <KotPanel
              currentOrderId={cartOrderId ?? null}
              onOrderCancelled={() => useCartStore.getState().clearCart()}
              onLinesCancelled={(ids) => useCartStore.getState().removeItemsByOrderItemIds(ids)}
            />
            <Button variant="outline" className="relative h-11 px-3" onClick={() => setPickupOpen(true)}>
              Pickup
              <NamedCount count={pickupCount} />
            </Button>
            <Button variant="outline" className="relative h-11 px-3" onClick={() => setCodOpen(true)}>
              COD
              <NamedCount count={codCount} />
            </Button>
          </>
        }
        more={more}
        userMenu={userMenu}
      />
      <div className="flex min-h-0 flex-1">
        <MenuPanel
          carryOut={orderType !== 'dine_in'}
          liquorCategoryIds={liquorCategoryIds}
          searchRef={searchRef}
          onPick={pick}
          recipeMissing={DrinkRecipeMissingDialog ? recipeMissing : undefined}
          onVisibleItems={rememberVisible}
        />
        {DrinkRecipeMissingDialog && <DrinkRecipeMissingDialog itemName={noRecipe} onClose={() => setNoRecipe(null)} />}
        <CartPanel
          recallCount={recallCount}
          holding={flows.holding}
          sending={flows.sending}
          creatingOrder={flows.creatingOrder}
          onHold={() => void flows.hold()}
          onRecall={() => setRecallOpen(true)}
          onKot={kot}
          onPay={pay}
          onCancelItem={cancelItem}
          onCancelOrder={() => setCancelOrderId(useCartStore.getState().currentOrderId ?? null)}
          onDiscountLine={(line, mode) => setLineDiscount({ line, mode })}
          onDiscountPanel={setDiscountPanel}
        />
      </div>
      <ShortcutHelp open={helpOpen} onClose={() => setHelpOpen(false)} />
      <CustomerStepDialog open={customerStep} onClose={() => setCustomerStep(false)} onProceed={() => void flows.startPayment()} />
      <PendingCodPanel open={codOpen} onClose={() => setCodOpen(false)} onPaid={() => void flows.finishPayment()} />
      <ReadyForPickupPanel open={pickupOpen} onClose={() => setPickupOpen(false)} />
      <OrderHistoryPanel open={historyOpen} onClose={() => setHistoryOpen(false)} />
      <CashEntryDialog open={cashOpen} onClose={() => setCashOpen(false)} />
      <OpenShiftDialog open={shiftPrompt.open} onClose={shiftPrompt.close} onSkip={shiftPrompt.skip} />
      <RefundsPanel open={refundsOpen} onClose={() => setRefundsOpen(false)} />
      <TableSheet
        open={tablePicker}
        orders={orderApi}
        loadOrder={loadOrderIntoCart}
        onTaken={(tableNumber) => useCartStore.getState().setTableNumber(tableNumber)}
        onLeft={leaveWithoutTable}
        leavingSwitchesToTakeaway={leavingSwitches}
        onClose={() => {
          waitingForTable.current = null;
          setTablePicker(false);
        }}
        onChosen={() => {
          const item = waitingForTable.current;
          waitingForTable.current = null;
          if (item) setOptionsItem(item);
        }}
      />
      <HeldTableDialog
        held={flows.heldTable}
        act={flows.heldTable ? REFUSED_ACT_LABELS[flows.heldTable.act] : undefined}
        detail={<NotStoredNote kept={flows.heldTable?.unsent ?? []} act={flows.heldTable?.act} />}
        onClose={flows.clearHeldTable}
        onTakenOver={(tableNumber, lock) => {
          void flows.tableTakenOver(tableNumber, lock).then((taken) => {
            const { refused, act } = taken;
            if (refused && act) {
              const note = (
                <RefusedAfterTakeOverNote tableNumber={tableNumber} refusal={refused.description} undone={refused.undone} act={act} local={refused.local} />
              );
              notify.error(refused.title, { description: note, duration: 10_000 });
              return;
            }
            notify.success(`${tableNumber} is this till's now`, { description: <TakenOverNote {...taken} />, duration: 10_000 });
          });
        }}
      />
      <DiscountDialogs
        panel={discountPanel}
        onPanel={setDiscountPanel}
        lineDiscount={lineDiscount}
        onLineDiscount={setLineDiscount}
        onHeldTable={(held, act, resume) => setHeldForAct({ held, act, resume })}
      />
      <HeldTableDialog
        held={heldForAct?.held ?? null}
        act={heldForAct?.act}
        onClose={() => setHeldForAct(null)}
        onTakenOver={() => {
          const refused = heldForAct;
          setHeldForAct(null);
          void refused?.resume();
        }}
      />
      <CancelItemDialog line={cancelLine} onClose={() => setCancelLine(null)} onCancelled={lineCancelled} />
      <CancelOrderDialog
        orderId={cancelOrderId}
        onClose={() => setCancelOrderId(null)}
        onDone={(r) => {
          useCartStore.getState().clearCart();
          notify.success(cancelDoneText(r));
        }}
      />
      <RecallOrdersPanel open={recallOpen} onClose={() => setRecallOpen(false)} />
      <OrdersPanel open={aggregatorsOpen} onClose={() => setAggregatorsOpen(false)} onStartAggregatorOrder={startPlatformOrder} />
      <RecordOrderDialog
        open={recordingPlatformOrder}
        onClose={() => setRecordingPlatformOrder(false)}
        onStartAggregatorOrder={(metadata) => {
          setRecordingPlatformOrder(false);
          startPlatformOrder(metadata);
        }}
      />
      <ItemOptionsDialog item={optionsItem} open={optionsItem !== null} onClose={() => setOptionsItem(null)} onAddToCart={addToCart} />
      <PaymentDialog
        orderId={paying?.id}
        onClose={() => setPaying(null)}
        onFullyPaid={() => void flows.autoKotAfterPayment()}
        onFinish={() => void flows.finishPayment()}
        onChangeCustomer={() => {
          setPaying(null);
          setCustomerStep(true);
        }}
      />
      <PrintPreviewDialog
        open={flows.preview !== null}
        onClose={flows.closePreview}
        title={flows.preview?.title ?? ''}
        content={flows.preview?.text ?? ''}
        onPrint={() => void flows.printPreviewed()}
        printing={flows.printingPreview}
      />
      <SuccessCelebration show={flows.celebrating} message="Payment Complete!" onComplete={flows.endCelebration} />
    </div>
  );
}
