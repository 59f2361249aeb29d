// Turns the cart into orders on the back end: making sure it has one, holding it, sending
// the kitchen its ticket and starting the payment. Long flows read the cart afresh between
// awaits, so that lines tapped in meanwhile stay in the cart.
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { AddOrderItemInput, Kot, MenuItem, Order, TableLock } from '@/lib/bindings';
import { menuQueryKeys } from '@/lib/menu';
import { notify } from '@/lib/notify';
import { printerApi } from '@/lib/printer-api';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { heldTableOf, type HeldTable } from '@/lib/table-holds';
import { orderApi, tillApi } from './api';
import { awaitsKitchen, type CartLine, type OrderType } from './cart-totals';
import { orderKeys } from './hooks/order-queries';
import { acquireOrderLock, releaseOrderLock } from './order-lock';
import { createOrderInput, type OrderPurpose } from './order-input';
import { takeChosenPoints } from './points-on-order';
import { cartLinesOf, readStoredBill } from './stored-order';
import { useCartStore, type AggregatorMetadata } from './stores/cart-store';
import { kotPrintFailureText } from '@/lib/print-errors';
import { lineLabel } from './held-lines';

const cart = () => useCartStore.getState();

/**
 * How long a send to the kitchen that a page left unanswered is taken up again when the till
 * opens: a reload's while. A cart left longer waits for the cashier's KOT, which sends it under
 * the same keys all the same.
 */
export const RESUME_KITCHEN_SEND_WITHIN_MS = 120_000;
const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '') || 'Unknown error';

/**
 * A cart line as the order takes it. Its key is the line's own id, kept with the cart across a
 * reload: a line sent again by a page that never heard the answer is the line already stored.
 */
function lineInput(line: CartLine): AddOrderItemInput {
  return {
    itemId: line.item.id,
    variantId: line.variant?.id ?? null,
    quantity: line.quantity,
    notes: line.notes ?? null,
    addonIds: line.addons.map((a) => a.id),
    idempotencyKey: line.id,
  };
}

/** Puts one cart line on the order and records its order-line id. */
async function sendLine(orderId: string, line: CartLine): Promise<string> {
  const added = await orderApi.addOrderItem(orderId, lineInput(line));
  cart().setCartItemOrderItemId(line.id, added.id);
  return added.id;
}

/** Sends every cart line not yet on the order, one after another. */
async function addUnsentLines(orderId: string): Promise<void> {
  for (const line of cart().items.filter((l) => !l.orderItemId)) await sendLine(orderId, line);
}

/**
 * A refused write of the cart as the store left it: where an order holds some of the cart's
 * lines and the refusal kept others off it, the refusal says so and names both, rather than
 * `failed` over an order that stands.
 */
export function cartRefusal(failed: string, e: unknown): Refusal {
  const c = cart();
  const off = c.items.filter((l) => !l.orderItemId);
  const on = c.items.filter((l) => l.orderItemId);
  if (!c.currentOrderId || off.length === 0) return { title: failed, description: messageOf(e) };
  const holds = on.length > 0 ? `The order holds ${on.map(lineLabel).join(', ')}` : 'The order is open with no lines yet';
  const them = off.length > 1;
  return {
    title: `Not on the order: ${off.map(lineLabel).join(', ')}`,
    description: `${messageOf(e)}. ${holds}; ${off.map(lineLabel).join(', ')} ${them ? 'are' : 'is'} only in the cart: remove or change ${them ? 'them' : 'it'}, then try again.`,
  };
}

/**
 * The cart's lines not on the order whose dish the menu, as this till last read it, no longer
 * sells: a write that would make an order for the rest and leave them out is not begun.
 */
function offTheMenu(client: QueryClient): CartLine[] {
  const menu = client.getQueryData<MenuItem[]>(menuQueryKeys.items());
  if (!menu) return [];
  const sold = new Set(menu.map((m) => m.id));
  return cart().items.filter((l) => !l.orderItemId && !sold.has(l.item.id));
}

function offTheMenuRefusal(failed: string, off: CartLine[]): Refusal {
  const names = off.map((l) => `"${l.item.name}"`).join(', ');
  const them = off.length > 1;
  return {
    title: failed,
    description: `${names} ${them ? 'are' : 'is'} marked unavailable in the menu: remove ${them ? 'them' : 'it'} from the cart, then try again. Nothing was stored.`,
    local: true,
  };
}

/** Prints each ticket; the errors come back, one per ticket that did not print. */
async function printKots(kots: Kot[]): Promise<string[]> {
  const errors: string[] = [];
  for (const k of kots) {
    try {
      const r = await printerApi.printKot(k.id);
      if (r && typeof r === 'object' && 'success' in r && !r.success) errors.push(String((r as { error?: string }).error ?? ''));
    } catch (e) {
      errors.push(messageOf(e));
    }
  }
  return errors;
}

/**
 * Prints the tickets and says how it went. A failure is never silent: it names the
 * printer and what to do, and offers a retry; the ticket meanwhile stays on the kitchen
 * display, not marked printed (only a print that went through marks it).
 */
export async function printKotsAndTell(kots: Kot[]): Promise<boolean> {
  const errors = await printKots(kots);
  const numbers = kots.map((k) => k.kotNumber).join(', ');
  if (errors.length === 0) {
    notify.success(`KOT ${numbers} sent to printer`);
    return true;
  }
  notify.error(kotPrintFailureText(errors), {
    description: `KOT ${numbers} is on the kitchen display but was not printed.`,
    action: { label: 'Retry', onClick: () => void printKotsAndTell(kots) },
  });
  return false;
}

/** The kitchen gets the paid order's ticket where the order type does not send one earlier. */
export function kotAfterPaymentWanted(orderType: OrderType, deliveryPaymentMode: 'prepaid' | 'cod', kotSent: boolean): boolean {
  if (orderType === 'takeaway') return true;
  if (orderType === 'delivery') return deliveryPaymentMode === 'prepaid';
  return !kotSent;
}

/**
 * Links a cart recorded off a platform's tablet to the platform's order. A failed link leaves
 * an ordinary order, which the cashier may still bill: it is said, never thrown.
 */
async function linkToPlatform(orderId: string, m: AggregatorMetadata): Promise<void> {
  try {
    await tillApi.linkAggregatorOrder({
      orderId,
      platform: m.platform,
      platformOrderId: m.platformOrderId,
      platformOrderNumber: m.platformOrderNumber,
      customerName: m.customerName,
      customerPhone: m.customerPhone,
      deliveryAddress: m.deliveryAddress,
      deliveryInstructions: m.deliveryInstructions,
    });
  } catch (e) {
    console.error('Failed to link aggregator order:', e);
    notify.warning('Aggregator link failed', { description: 'Order created but not linked to aggregator platform. Bill may show as Tax Invoice.' });
  }
}

/** Every new order of the cart comes from here, so a platform's cart is linked whichever button made it. */
async function createCartOrder(purpose: OrderPurpose = 'serve'): Promise<Order> {
  const s = cart();
  const order = await orderApi.createOrder(createOrderInput(s, purpose));
  if (s.aggregatorMetadata) await linkToPlatform(order.id, s.aggregatorMetadata);
  return order;
}

export async function ensureOrder(): Promise<string> {
  const s = cart();
  if (s.currentOrderId) return s.currentOrderId;
  const order = await createCartOrder();
  cart().setCurrentOrderId(order.id);
  await addUnsentLines(order.id);
  return order.id;
}

/**
 * Holds the cart. A cart that already belongs to an order (after a KOT or a recall) holds
 * that order with only its new lines added: making a second order would bill its lines twice.
 */
export async function holdCart(): Promise<Order> {
  const s = cart();
  let orderId = s.currentOrderId;
  if (orderId) {
    await addUnsentLines(orderId);
    await orderApi.updateOrder(orderId, { status: 'held' });
  } else {
    const order = await createCartOrder('hold');
    orderId = order.id;
    await orderApi.updateOrder(orderId, { status: 'held' });
    await addUnsentLines(orderId);
  }
  const offer = cart().appliedOffer;
  if (offer) {
    try {
      await tillApi.applyOffer(orderId, offer.offer.id);
    } catch (e) {
      console.error('Failed to apply offer to held order:', e);
    }
  }
  return orderApi.getOrder(orderId);
}

/** What the screen keeps between Pay and the end of the payment dialog. */
interface PaymentInHand {
  orderId: string;
  lineIds: string[];
  table?: string;
}

/** The texts of freshly made KOTs, shown before they are printed when the restaurant asks for previews. */
export interface KotPreview {
  kots: Kot[];
  title: string;
  text: string;
}

/** Each KOT's text, one after another; one that cannot be read says so in its place. */
export async function kotPreview(kots: Kot[], read: (kotId: string) => Promise<string>): Promise<KotPreview> {
  const texts: string[] = [];
  for (const k of kots) {
    try {
      texts.push(await read(k.id));
    } catch {
      texts.push(`[Error loading KOT #${k.kotNumber}]`);
    }
  }
  return { kots, title: `KOT Preview - ${kots.map((k) => k.kotNumber).join(', ')}`, text: texts.join('\n\n') };
}

/**
 * After a write that the back end refused because someone else holds the table, the cart
 * shows what is stored and nothing more: the order as the back end has it (what was typed
 * meanwhile was never stored), or an empty cart when no order exists yet.
 */
export async function keepOnlyWhatIsStored(): Promise<void> {
  const orderId = cart().currentOrderId;
  if (!orderId) {
    cart().clearCart();
    return;
  }
  try {
    await loadOrderIntoCart({ id: orderId });
  } catch (e) {
    console.error('Failed to reload the stored order:', e);
    cart().clearCart();
  }
}

/** What the cart was doing when a write was refused for a table someone else holds. */
export type RefusedAct = 'kot' | 'hold' | 'pay';

/** How each refused act is named on the take-over that goes on with it. */
export const REFUSED_ACT_LABELS: Record<RefusedAct, string> = { kot: 'Send KOT', hold: 'Hold', pay: 'Pay' };

/** A table a write of the cart was refused for, the act refused, and the cashier's lines that were not stored. */
export interface RefusedTable extends HeldTable {
  act: RefusedAct;
  unsent: CartLine[];
}

/**
 * A refusal as the till tells it: its title and the store's words; `local` where the till refused
 * it itself before anything was sent, so the store never saw the act.
 */
export interface Refusal {
  title: string;
  description: string;
  local?: boolean;
}

/** How an act of the cart tells its refusal; by default on a toast of its own. */
export type TellRefusal = (refusal: Refusal) => void;
const toastRefusal: TellRefusal = ({ title, description }) => notify.error(title, description ? { description } : undefined);

/**
 * What the till holds after taking a table over: the order's stored lines and the cashier's, not
 * sent yet; the act it went on with and, when the store refused that act, its refusal and the
 * lines the act left undone (the table then went back to its holder with the refusal).
 */
export interface TakenOver {
  stored: CartLine[];
  kept: CartLine[];
  act?: RefusedAct;
  refused?: Refusal & { undone: CartLine[] };
}

/**
 * Puts the till where the table's holder was: the table's order as stored (or the bare table
 * when it has none yet), then the cashier's lines that were kept aside, as lines not sent.
 */
export async function openTakenOverTable(tableNumber: string, lock: TableLock, kept: CartLine[]): Promise<TakenOver> {
  let opened = false;
  if (lock.orderId) {
    try {
      await loadOrderIntoCart({ id: lock.orderId });
      opened = true;
    } catch (e) {
      console.error("Failed to open the table's order:", e);
    }
  }
  if (!opened) {
    cart().clearCart();
    cart().setOrderType('dine_in');
    cart().setTableNumber(tableNumber);
  }
  const stored = cart().items.filter((l) => l.orderItemId);
  for (const l of kept) cart().addItem(l.item, l.variant, l.addons, l.quantity, l.notes);
  return { stored, kept };
}

export function useBillingFlows({ onPaymentReady, printPreview = false }: { onPaymentReady: (order: Order) => void; printPreview?: boolean }) {
  const queryClient = useQueryClient();
  // A table someone else holds, which a write of this cart was refused; the screen says who and offers the take-over.
  const [heldTable, setHeldTable] = useState<RefusedTable | null>(null);
  /** True when `e` was such a refusal of `act`, once the cart holds only what is stored (the rest kept aside). */
  const refusedForHeldTable = useCallback(
    async (e: unknown, act: RefusedAct) => {
      const held = heldTableOf(e, cart().tableNumber ?? undefined);
      if (!held) return false;
      const unsent = cart().items.filter((l) => !l.orderItemId);
      await keepOnlyWhatIsStored();
      for (const root of [QUERY_ROOTS.orders, QUERY_ROOTS.tables]) void queryClient.invalidateQueries({ queryKey: [root] });
      setHeldTable({ ...held, act, unsent });
      return true;
    },
    [queryClient],
  );
  const clearHeldTable = useCallback(() => setHeldTable(null), []);
  // The acts a take-over goes on with, as they stand at this render (set below, once made); each
  // answers whether it stood.
  const acts = useRef<Record<RefusedAct, (tell?: TellRefusal) => Promise<boolean>> | null>(null);
  /** The table is this till's now: the cart goes to it, with what was kept aside, and the refused act goes on. */
  const tableTakenOver = useCallback(
    async (tableNumber: string, lock: TableLock): Promise<TakenOver> => {
      const kept = heldTable?.unsent ?? [];
      const act = heldTable?.act;
      setHeldTable(null);
      const taken = await openTakenOverTable(tableNumber, lock, kept);
      for (const root of [QUERY_ROOTS.orders, QUERY_ROOTS.tables, QUERY_ROOTS.kots]) void queryClient.invalidateQueries({ queryKey: [root] });
      // Paying or holding a bare table (no order, nothing typed) has nothing to go on with; a KOT
      // goes on with every line the kitchen has not had, the order's stored ones among them.
      if (act && (act === 'kot' ? cart().items.some(awaitsKitchen) : cart().items.length > 0 || cart().currentOrderId)) {
        // A refused act is told with the take-over it undid, never under a word that it was done.
        let told: Refusal | undefined;
        const stood = (await acts.current?.[act]((r) => (told = r))) ?? false;
        if (stood) return { ...taken, act };
        const undone = cart().items.filter(act === 'kot' ? awaitsKitchen : (l) => !l.orderItemId);
        return { ...taken, act, refused: { ...(told ?? { title: `${REFUSED_ACT_LABELS[act]}: not done`, description: '' }), undone } };
      }
      return taken;
    },
    [heldTable, queryClient],
  );
  const [preview, setPreview] = useState<KotPreview | null>(null);
  const [printingPreview, setPrintingPreview] = useState(false);
  const [holding, setHolding] = useState(false);
  const [sending, setSending] = useState(false);
  const [creatingOrder, setCreatingOrder] = useState(false);
  const [celebrating, setCelebrating] = useState(false);
  const creating = useRef(false);
  const paying = useRef<PaymentInHand | undefined>(undefined);
  const kotAfterPaymentRunning = useRef(false);

  const hold = useCallback(
    async (tell: TellRefusal = toastRefusal) => {
      const s = cart();
      if (s.items.length === 0 || holding || s.paymentLocked) return false;
      const off = offTheMenu(queryClient);
      if (off.length > 0) {
        tell(offTheMenuRefusal('Failed to hold order', off));
        return false;
      }
      setHolding(true);
      try {
        await holdCart();
        await queryClient.invalidateQueries({ queryKey: orderKeys.held });
        cart().clearCart();
        return true;
      } catch (e) {
        // A failed hold leaves the cart as it was, but for a table someone else holds.
        if (!(await refusedForHeldTable(e, 'hold'))) {
          console.error('Failed to hold order:', e);
          tell(cartRefusal('Failed to hold order', e));
        }
        return false;
      } finally {
        setHolding(false);
      }
    },
    [holding, queryClient, refusedForHeldTable],
  );

  // The cart goes to the kitchen in one write: its order (opened when it has none), the lines not
  // on it yet and those on it never sent, with their tickets, all stored or none. Until the answer
  // comes the cart keeps the send in hand, so that a page reloaded meanwhile goes on with it.
  const sendingNow = useRef(false);
  const sendToKitchen = useCallback(async (tell: TellRefusal = toastRefusal) => {
    if (sendingNow.current) return false;
    const waiting = cart().items.filter(awaitsKitchen);
    if (waiting.length === 0) {
      cart().endKitchenSend();
      tell({ title: 'No items to send to kitchen', description: '', local: true });
      return false;
    }
    sendingNow.current = true;
    setSending(true);
    try {
      const orderKey = cart().beginKitchenSend();
      const s = cart();
      const fresh = waiting.filter((l) => !l.orderItemId);
      const onOrder = waiting.filter((l): l is CartLine & { orderItemId: string } => Boolean(l.orderItemId));
      const opened = !s.currentOrderId;
      const sent = await tillApi.sendToKitchen({
        orderId: s.currentOrderId ?? null,
        order: opened ? createOrderInput(s) : null,
        orderKey: orderKey || null,
        items: fresh.map(lineInput),
        orderItemIds: onOrder.map((l) => l.orderItemId),
      });
      cart().sentToKitchen(sent.order.id, [
        ...fresh.map((l, i) => ({ cartId: l.id, orderItemId: sent.items[i].id })),
        ...onOrder.map((l) => ({ cartId: l.id, orderItemId: l.orderItemId })),
      ]);
      if (opened && s.aggregatorMetadata) await linkToPlatform(sent.order.id, s.aggregatorMetadata);
      for (const root of [QUERY_ROOTS.kots, QUERY_ROOTS.orders, QUERY_ROOTS.tables]) void queryClient.invalidateQueries({ queryKey: [root] });
      // A send the store already held (its answer lost to a reload) answers its tickets: only those
      // that never reached a printer are printed now.
      const unprinted = sent.kots.filter((k) => !k.printed);
      if (unprinted.length === 0) {
        notify.success(sent.kots.length > 0 ? `KOT ${sent.kots.map((k) => k.kotNumber).join(', ')} already sent` : 'KOT already sent');
        return true;
      }
      if (printPreview) {
        setPreview(await kotPreview(unprinted, (id) => printerApi.previewKot(id)));
        return true;
      }
      await printKotsAndTell(unprinted);
      return true;
    } catch (e) {
      // Refused by the store, the send stored nothing: the cart stays as it was, to be sent again.
      // Without the store's answer (the page going away, the program not answering: an Error,
      // where a refusal is the store's text) it may have been stored: it stays in hand, so that
      // the next KOT or the reloaded page sends it again under the same keys.
      if (!(e instanceof Error)) cart().endKitchenSend();
      // A table someone else holds is told on the screen, with who and what to do.
      if (await refusedForHeldTable(e, 'kot')) return false;
      console.error('KOT failed:', e);
      tell({ title: 'Failed to create KOT', description: messageOf(e) });
      return false;
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  }, [queryClient, printPreview, refusedForHeldTable]);

  // A send the page was making when it went away (a reload, a crash) is made again at once, with
  // the same keys: the store either takes it now or answers what it already stored of it.
  useEffect(() => {
    const at = cart().kitchenSendAt;
    if (at === undefined) return;
    if (Date.now() - at > RESUME_KITCHEN_SEND_WITHIN_MS) {
      cart().endKitchenSend();
      return;
    }
    void sendToKitchen();
    // Once, as the screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const printPreviewed = useCallback(async () => {
    if (!preview) return;
    setPrintingPreview(true);
    try {
      await printKotsAndTell(preview.kots);
      setPreview(null);
    } finally {
      setPrintingPreview(false);
    }
  }, [preview]);
  const closePreview = useCallback(() => setPreview(null), []);

  const startPayment = useCallback(async (tell: TellRefusal = toastRefusal) => {
    if (creating.current) {
      console.warn('Order creation already in progress, ignoring duplicate call');
      return false;
    }
    if (!acquireOrderLock()) {
      tell({ title: 'Order creation in progress in another tab', description: '', local: true });
      return false;
    }
    creating.current = true;
    setCreatingOrder(true);
    try {
      const s = cart();
      // Nothing to pay for: no order is made for it, and no payment dialog opens on one.
      if (s.items.length === 0) return false;
      const off = offTheMenu(queryClient);
      if (off.length > 0) {
        tell(offTheMenuRefusal('Failed to create order', off));
        return false;
      }
      let orderId: string;
      const lineIds = () => cart().items.map((l) => l.orderItemId).filter((id): id is string => Boolean(id));
      if (s.currentOrderId) {
        orderId = s.currentOrderId;
        await addUnsentLines(orderId);
        const patch = Object.fromEntries(
          (['customerId', 'customerName', 'customerPhone', 'customerGstin'] as const).filter((k) => cart()[k]).map((k) => [k, cart()[k]]),
        );
        if (Object.keys(patch).length) await orderApi.updateOrder(orderId, patch);
      } else {
        orderId = await ensureOrder();
      }
      // Points chosen on a stored order are taken now, so that the payment is of the bill they reduced.
      let order = await takeChosenPoints(await orderApi.getOrder(orderId));
      const offer = cart().appliedOffer;
      if (offer) {
        try {
          await tillApi.applyOffer(orderId, offer.offer.id);
          order = await orderApi.getOrder(orderId);
        } catch (e) {
          // A table someone else holds refuses the payment too: the take-over is offered for both.
          if (heldTableOf(e, cart().tableNumber ?? undefined)) throw e;
          notify.error('Failed to apply offer', { description: `${messageOf(e)}. You can still pay the full amount.` });
          order = await orderApi.getOrder(orderId);
        }
      }
      void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.payments] });
      void queryClient.invalidateQueries({ queryKey: orderKeys.all });
      paying.current = { orderId, lineIds: lineIds(), table: cart().orderType === 'dine_in' ? cart().tableNumber : undefined };
      onPaymentReady(order);
      return true;
    } catch (e) {
      if (!(await refusedForHeldTable(e, 'pay'))) tell(cartRefusal('Failed to create order', e));
      return false;
    } finally {
      creating.current = false;
      setCreatingOrder(false);
      releaseOrderLock();
    }
  }, [queryClient, onPaymentReady, refusedForHeldTable]);

  const autoKotAfterPayment = useCallback(async () => {
    if (kotAfterPaymentRunning.current) return;
    const s = cart();
    if (!kotAfterPaymentWanted(s.orderType, s.deliveryPaymentMode, s.kotSent)) return;
    const inHand = paying.current;
    const orderId = inHand?.orderId ?? s.currentOrderId;
    if (!orderId) return;
    kotAfterPaymentRunning.current = true;
    try {
      let ids = inHand?.lineIds ?? [];
      if (ids.length === 0) {
        try {
          ids = (await orderApi.getOrderItems(orderId)).map((l) => l.id);
        } catch (e) {
          console.error('Failed to fetch order items for KOT fallback:', e);
        }
      }
      if (ids.length === 0) {
        notify.error('KOT generation skipped — no items found', { description: 'Payment was successful. Please generate KOT manually.' });
        return;
      }
      const makeKots = async () => {
        const kots = await tillApi.createKot({ orderId, orderItemIds: ids });
        // The cart may have been closed meanwhile (receipt skipped): mark only the same order.
        if (cart().currentOrderId === orderId) cart().setKotSent(true);
        // The payment stands whatever the printer says; a failed print is told with a retry.
        await printKotsAndTell(kots);
      };
      try {
        await makeKots();
      } catch (first) {
        console.warn('KOT after payment failed, trying once more:', first);
        try {
          await makeKots();
        } catch (e) {
          notify.error('KOT generation failed', { description: `${messageOf(e)}. Payment was successful. Please recall the order and send KOT manually.` });
        }
      }
      void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.kots] });
    } finally {
      kotAfterPaymentRunning.current = false;
    }
  }, [queryClient]);

  const finishPayment = useCallback(async () => {
    paying.current = undefined;
    cart().clearCart();
    kotAfterPaymentRunning.current = false;
    setCelebrating(true);
    // The payment that covered the bill freed the table where it was taken, as every door's
    // payment does: the floor only reads it again.
    void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] });
    void queryClient.invalidateQueries({ queryKey: orderKeys.all });
  }, [queryClient]);

  const endCelebration = useCallback(() => setCelebrating(false), []);
  acts.current = { kot: sendToKitchen, hold, pay: startPayment };

  return {
    preview,
    printingPreview,
    printPreviewed,
    closePreview,
    hold,
    holding,
    sendToKitchen,
    sending,
    startPayment,
    creatingOrder,
    autoKotAfterPayment,
    finishPayment,
    celebrating,
    endCelebration,
    heldTable,
    clearHeldTable,
    tableTakenOver,
  };
}

/**
 * Brings a stored order back into the cart, its lines marked with their order-line ids so
 * that they are never sent twice. The order is read afresh with its lines, as one: `order`
 * says which order, and the cart shows that read's lines under that read's figures.
 */
export async function loadOrderIntoCart(order: Pick<Order, 'id'>): Promise<void> {
  const bill = await readStoredBill(order.id);
  const lines = await cartLinesOf(bill.lines);
  const stored = bill.order;
  const c = cart();
  c.clearCart();
  c.setOrderType(stored.orderType as OrderType);
  if (stored.tableNumber) cart().setTableNumber(stored.tableNumber);
  if (stored.customerId) cart().setCustomer({ id: stored.customerId, name: stored.customerName, phone: stored.customerPhone });
  else if (stored.customerName || stored.customerPhone) cart().setCustomerInfo(stored.customerName ?? undefined, stored.customerPhone ?? undefined);
  if (stored.customerGstin) cart().setCustomerGstin(stored.customerGstin);
  cart().setCurrentOrderId(stored.id);
  cart().showStored(bill, lines);
  // The points were taken from the customer when the order was made; the cart only shows them.
  if (stored.loyaltyPointsRedeemed > 0) cart().setLoyaltyRedemption(stored.loyaltyPointsRedeemed, stored.loyaltyRedemptionAmount);
  cart().setServiceChargeOverride(stored.serviceChargeOverride ?? null);
  cart().setPackagingChargeOverride(stored.packagingChargeOverride ?? null);
  let kots: Kot[] = [];
  try {
    kots = await tillApi.getKots(stored.id);
  } catch {
    kots = [];
  }
  if (cart().currentOrderId !== stored.id) return;
  cart().setKotSent(kots.length > 0);
  if (stored.discountAmount > 0) cart().setDiscount(stored.discountAmount, stored.discountReason ?? undefined);
  if (stored.offerId) {
    try {
      const offer = (await tillApi.getOffer(stored.offerId)) as { id: string; name?: string; autoApply?: boolean } | null;
      if (offer && cart().currentOrderId === stored.id) {
        cart().setAppliedOffer({ offer, calculatedDiscount: stored.offerDiscountAmount, affectedItems: [], reason: offer.name, autoApply: offer.autoApply });
      }
    } catch {
      /* the order keeps its offer; the cart only shows it */
    }
  }
}

/** Recalls a held or repayment order; a held one becomes active again, a repayment one keeps its status. */
export async function recallOrder(order: Order, needsRepayment: boolean): Promise<void> {
  await loadOrderIntoCart(order);
  if (!needsRepayment) {
    await orderApi.updateOrder(order.id, { status: 'active' });
    cart().setOrderStatus('active');
  }
}
