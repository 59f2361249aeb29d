// The order being taken in this window: lines, type, customer, charges and the link to the
// back-end order once there is one. Every action is synchronous; nothing here calls the back end.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { ItemAddon, ItemVariant, MenuItem, Settings } from '@/lib/bindings';
import { newId } from '@/lib/ids';
import type { AggregatorMetadata } from '@/lib/till-shapes';
import { computeCartTotals, discountCap, linePrice, type BillLoyaltySettings, type CartLine, type CartTotals, type OrderType, type PricingState } from '../cart-totals';
import type { StoredBill } from '../stored-order';

export const CART_STORAGE_KEY = 'pos-cart-storage';
export const MAX_CART_LINES = 100;
export const MAX_LINE_QUANTITY = 99;

export type { AggregatorMetadata };

export interface SelectedCustomer {
  id: string;
  name?: string | null;
  phone?: string | null;
  totalOrders?: number;
  loyaltyTier?: string;
}

export interface AppliedOffer {
  offer: { id: string; name?: string };
  calculatedDiscount: number;
  affectedItems?: string[];
  reason?: string;
  autoApply?: boolean;
}

export interface CartState extends PricingState {
  deliveryPaymentMode: 'prepaid' | 'cod';
  tableNumber?: string;
  customerId?: string;
  selectedCustomer?: SelectedCustomer;
  customerName?: string;
  customerPhone?: string;
  customerGstin?: string;
  discountReason?: string;
  currentOrderId?: string;
  kotSent: boolean;
  paymentLocked: boolean;
  orderStatus?: string;
  appliedOffer?: AppliedOffer;
  loyaltyPointsToRedeem: number;
  /** The loyalty settings the redemption was valued with, as the redemption panel last received them. */
  loyaltySettings?: CartLoyaltySettings;
  aggregatorMetadata?: AggregatorMetadata;
  /**
   * The order as last read from the back end (its figures and lines of one moment), whose lines
   * the cart lists as its lines on the order. Never saved: a reload reads the order again.
   */
  stored?: StoredBill;
  /**
   * When this cart last wrote to its order's lines (ms): a read begun before then may not hold
   * that write yet, so it never replaces the cart's lines.
   */
  touchedAt: number;
  /**
   * The key the order this cart opens is stored under, kept from the first send to the kitchen
   * until the cart has its order: a send repeated after a reload finds that order again instead
   * of opening a second one at the table.
   */
  orderKey?: string;
  /** When a send to the kitchen began whose answer has not come (ms): a reload goes on with it. */
  kitchenSendAt?: number;
}

export type CartLoyaltySettings = BillLoyaltySettings;

export interface CartActions {
  addItem: (item: MenuItem, variant?: ItemVariant, addons?: ItemAddon[], quantity?: number, notes?: string, orderItemId?: string, sentToKitchen?: boolean) => void;
  removeItem: (cartId: string) => void;
  removeItemsByOrderItemIds: (ids: string[]) => void;
  removeItemsByCartIds: (ids: string[]) => void;
  /**
   * The cart went to the kitchen as `orderId`: each of `lines` (cart id, and the order line it
   * was stored as) stays in the cart as that stored line, sent; nothing of the send is left in
   * flight.
   */
  sentToKitchen: (orderId: string, lines: { cartId: string; orderItemId: string }[]) => void;
  /** A send to the kitchen begins: the order's key (made once) and the moment are kept for a reload. */
  beginKitchenSend: () => string;
  /** The send ended without storing anything: nothing is left in flight, the cart stays as it was. */
  endKitchenSend: () => void;
  updateQuantity: (cartId: string, quantity: number) => void;
  /**
   * The menu as this till reads it now: each line not on the order yet takes its dish as the
   * menu sells it (price, tax), since that is what the order will charge when the line goes on
   * it; the lines on the order keep what is stored.
   */
  followMenu: (menu: readonly MenuItem[]) => void;
  updateItemNotes: (cartId: string, notes: string | undefined) => void;
  setCartItemOrderItemId: (cartId: string, orderItemId: string) => void;
  updateCartItemDiscount: (cartId: string, fields: Pick<CartLine, 'discountPercent' | 'discountAmount' | 'isComp'>) => void;
  /**
   * The order as stored, with its lines as the cart shows them (`lines`, one per stored line):
   * they take the place of the cart's lines on the order, keeping each one's place in the list,
   * and the lines not sent yet stay after them. Ignored for another order than the cart's, and
   * for a read older than the cart's own last write or than the bill it shows.
   */
  showStored: (bill: StoredBill, lines: CartLine[]) => void;
  clearCart: () => void;
  clearItemsOnly: () => void;
  setOrderType: (t: OrderType) => void;
  setDeliveryPaymentMode: (m: 'prepaid' | 'cod') => void;
  setCustomer: (c: SelectedCustomer | undefined) => void;
  clearCustomer: () => void;
  setTableNumber: (n: string | undefined) => void;
  setCustomerInfo: (name: string | undefined, phone: string | undefined) => void;
  setCustomerGstin: (g: string | undefined) => void;
  setDiscount: (amount: number, reason?: string) => void;
  setTaxInclusive: (flag: boolean) => void;
  setTaxRegime: (r: string) => void;
  setAppliedOffer: (offer: AppliedOffer | undefined) => void;
  clearAppliedOffer: () => void;
  setLoyaltyRedemption: (points: number, amount: number) => void;
  clearLoyaltyRedemption: () => void;
  /** Keeps a copy of the loyalty settings; points applied are revalued at a new rate and dropped once the programme is off. */
  setLoyaltySettings: (s: CartLoyaltySettings) => void;
  setAggregatorMetadata: (m: AggregatorMetadata | undefined) => void;
  setCurrentOrderId: (id: string | undefined) => void;
  setKotSent: (v: boolean) => void;
  setPaymentLocked: (v: boolean) => void;
  setOrderStatus: (s: string | undefined) => void;
  setServiceChargeOverride: (v: number | null) => void;
  setPackagingChargeOverride: (v: number | null) => void;
  setLiquorCategoryIds: (ids: Iterable<string>) => void;
  setLiquorVatRate: (r: number) => void;
  /** Copies the pricing settings (charges, flags, regime, rates) into the cart. */
  applySettings: (s: Partial<Settings>) => void;
  getTotals: () => CartTotals;
}

export type CartStore = CartState & CartActions;

/**
 * Whether the cart offers her points: lines and a customer, no platform's order, no payment yet,
 * and no points on the stored order already (her ledger gave those up when they were taken, and
 * the order keeps them).
 */
export function redemptionOffered(s: CartState): boolean {
  const stored = s.stored && s.stored.order.id === s.currentOrderId ? s.stored.order.loyaltyPointsRedeemed : 0;
  return s.items.length > 0 && Boolean(s.customerId) && !s.aggregatorMetadata && !s.paymentLocked && stored === 0;
}

const NO_OFFER = { appliedOffer: undefined, offerDiscountAmount: 0 };

/** Everything of the cart that belongs to the order it holds. */
const NO_ORDER = {
  items: [],
  customerId: undefined,
  selectedCustomer: undefined,
  customerName: undefined,
  customerPhone: undefined,
  customerGstin: undefined,
  discountAmount: 0,
  discountReason: undefined,
  currentOrderId: undefined,
  kotSent: false,
  paymentLocked: false,
  orderStatus: undefined,
  ...NO_OFFER,
  loyaltyPointsToRedeem: 0,
  loyaltyRedemptionAmount: 0,
  serviceChargeOverride: null,
  packagingChargeOverride: null,
  stored: undefined,
  touchedAt: 0,
  orderKey: undefined,
  kitchenSendAt: undefined,
} satisfies Partial<CartState>;

export const cartDefaults: CartState = {
  items: [],
  orderType: 'dine_in',
  deliveryPaymentMode: 'prepaid',
  discountAmount: 0,
  taxInclusive: false,
  serviceChargeType: 'percent',
  serviceChargePercent: 0,
  serviceChargeAmount: 0,
  applyServiceChargeDineIn: true,
  applyServiceChargeTakeaway: false,
  applyServiceChargeDelivery: false,
  packagingCharge: 0,
  applyPackagingChargeDineIn: false,
  applyPackagingChargeTakeaway: true,
  applyPackagingChargeDelivery: true,
  kotSent: false,
  paymentLocked: false,
  offerDiscountAmount: 0,
  loyaltyPointsToRedeem: 0,
  loyaltyRedemptionAmount: 0,
  liquorCategoryIds: new Set(),
  liquorVatRate: 0,
  serviceChargeOverride: null,
  packagingChargeOverride: null,
  taxRegime: 'india_gst',
  vatRate: 0,
  vatReducedRate: 0,
  stateTaxRate: 0,
  cityTaxRate: 0,
  countyTaxRate: 0,
  alcoholAdditionalTaxRate: 0,
  skipTaxForAggregators: true,
  defaultGstRate: 5,
  touchedAt: 0,
};

const clampQuantity = (q: number) => Math.min(MAX_LINE_QUANTITY, Math.max(1, Math.floor(q)));

/** A write of this cart to its order's lines, stamped so that an older read does not undo it on screen. */
const touched = () => ({ touchedAt: Date.now() });

/** What a reload brings back; discounts, offers, overrides and the settings come afresh. */
function persisted(s: CartStore) {
  return {
    items: s.items.map(({ id, item, variant, addons, quantity, notes, unitPrice, totalPrice, orderItemId, sentToKitchen }) => ({
      id, item, variant, addons, quantity, notes, unitPrice, totalPrice, orderItemId, sentToKitchen,
    })),
    currentOrderId: s.currentOrderId,
    orderType: s.orderType,
    tableNumber: s.tableNumber,
    kotSent: s.kotSent,
    paymentLocked: s.paymentLocked,
    orderStatus: s.orderStatus,
    customerId: s.customerId,
    customerName: s.customerName,
    customerPhone: s.customerPhone,
    deliveryPaymentMode: s.deliveryPaymentMode,
    aggregatorMetadata: s.aggregatorMetadata,
    orderKey: s.orderKey,
    kitchenSendAt: s.kitchenSendAt,
  };
}

export const useCartStore = create<CartStore>()(
  persist(
    (set, get) => ({
      ...cartDefaults,

      addItem: (item, variant, addons = [], quantity = 1, notes, orderItemId, sentToKitchen) => {
        const s = get();
        if (s.liquorCategoryIds.has(item.categoryId) && s.orderType !== 'dine_in') {
          console.warn('Cannot add liquor items to takeaway/delivery orders');
          return;
        }
        const q = clampQuantity(quantity);
        const unitPrice = linePrice(item, variant, addons);
        const fresh = (): CartLine => ({ id: newId(), item, variant, addons, quantity: q, notes: notes || undefined, unitPrice, totalPrice: unitPrice * q, orderItemId, sentToKitchen: orderItemId ? Boolean(sentToKitchen) : undefined });
        const append = () => {
          if (s.items.length >= MAX_CART_LINES) {
            console.warn(`Cannot add more items: cart limit of ${MAX_CART_LINES} reached`);
            return;
          }
          set({ items: [...s.items, fresh()] });
        };
        if (orderItemId) return append();
        // Only a plain line takes a plain repeat: one with add-ons would charge them to the repeat.
        const same = s.items.find((l) => l.item.id === item.id && (l.variant?.id ?? null) === (variant?.id ?? null) && !l.orderItemId && !l.notes && l.addons.length === 0);
        if (same && addons.length === 0 && !notes) {
          const merged = Math.min(same.quantity + q, MAX_LINE_QUANTITY);
          set({ items: s.items.map((l) => (l === same ? { ...l, quantity: merged, totalPrice: l.unitPrice * merged } : l)) });
          return;
        }
        append();
      },
      removeItem: (cartId) => set((s) => ({ items: s.items.filter((l) => l.id !== cartId), ...NO_OFFER })),
      removeItemsByOrderItemIds: (ids) => {
        if (ids.length === 0) return;
        const drop = new Set(ids);
        set((s) => ({ items: s.items.filter((l) => !l.orderItemId || !drop.has(l.orderItemId)), ...NO_OFFER, ...touched() }));
      },
      removeItemsByCartIds: (ids) => {
        const drop = new Set(ids);
        set((s) => ({ items: s.items.filter((l) => !drop.has(l.id)), discountAmount: 0, discountReason: undefined }));
      },
      sentToKitchen: (orderId, lines) => {
        const stored = new Map(lines.map((l) => [l.cartId, l.orderItemId]));
        set((s) => {
          const items: CartLine[] = [];
          for (const l of s.items) {
            const orderItemId = stored.get(l.id) ?? l.orderItemId;
            // A read of the order may already have brought the stored line in: the cart's own copy then goes.
            if (orderItemId && items.some((x) => x.orderItemId === orderItemId)) continue;
            items.push(stored.has(l.id) ? { ...l, orderItemId, sentToKitchen: true } : l);
          }
          return { items, currentOrderId: orderId, kotSent: true, orderKey: undefined, kitchenSendAt: undefined, ...touched() };
        });
      },
      beginKitchenSend: () => {
        const s = get();
        const orderKey = s.currentOrderId ? undefined : (s.orderKey ?? newId());
        set({ orderKey, kitchenSendAt: Date.now() });
        return orderKey ?? '';
      },
      endKitchenSend: () => set({ kitchenSendAt: undefined }),
      updateQuantity: (cartId, quantity) => {
        if (quantity <= 0) return get().removeItem(cartId);
        const q = Math.min(Math.floor(quantity), MAX_LINE_QUANTITY);
        const onOrder = get().items.some((l) => l.id === cartId && l.orderItemId);
        set((s) => ({ items: s.items.map((l) => (l.id === cartId ? { ...l, quantity: q, totalPrice: l.unitPrice * q } : l)), ...NO_OFFER, ...(onOrder ? touched() : {}) }));
      },
      followMenu: (menu) => {
        const sold = new Map(menu.map((m) => [m.id, m]));
        let moved = false;
        const items = get().items.map((l) => {
          const now = l.orderItemId ? undefined : sold.get(l.item.id);
          if (!now || JSON.stringify(now) === JSON.stringify(l.item)) return l;
          moved = true;
          const unitPrice = linePrice(now, l.variant, l.addons);
          return { ...l, item: now, unitPrice, totalPrice: unitPrice * l.quantity };
        });
        if (moved) set({ items });
      },
      updateItemNotes: (cartId, notes) => set((s) => ({ items: s.items.map((l) => (l.id === cartId ? { ...l, notes: notes || undefined } : l)) })),
      // A read of the order may already have brought the stored line in: the cart's own copy then goes.
      setCartItemOrderItemId: (cartId, orderItemId) =>
        set((s) => ({
          items: s.items.some((l) => l.orderItemId === orderItemId && l.id !== cartId)
            ? s.items.filter((l) => l.id !== cartId)
            : s.items.map((l) => (l.id === cartId ? { ...l, orderItemId } : l)),
          ...touched(),
        })),
      updateCartItemDiscount: (cartId, fields) => set((s) => ({ items: s.items.map((l) => (l.id === cartId ? { ...l, ...fields } : l)), ...touched() })),
      showStored: (bill, lines) =>
        set((s) => {
          if (bill.order.id !== s.currentOrderId) return {};
          const shown = s.stored && s.stored.order.id === bill.order.id ? s.stored.readAt : 0;
          if (bill.readAt < s.touchedAt || bill.readAt < shown) return {};
          const kept = new Map(s.items.filter((l) => l.orderItemId).map((l) => [l.orderItemId, l]));
          // A line keeps its cart id (and so its row on screen); its figures are the stored ones.
          const storedLines = lines.map((l) => {
            const was = kept.get(l.orderItemId);
            return was ? { ...l, id: was.id } : l;
          });
          return {
            items: [...storedLines, ...s.items.filter((l) => !l.orderItemId)],
            stored: bill,
            paymentLocked: bill.order.paymentLocked,
            orderStatus: bill.order.status,
            kotSent: s.kotSent || storedLines.some((l) => l.sentToKitchen),
          };
        }),
      clearCart: () => set({ ...NO_ORDER, items: [], deliveryPaymentMode: 'prepaid', tableNumber: undefined, aggregatorMetadata: undefined }),
      clearItemsOnly: () => set({ items: [], discountAmount: 0, discountReason: undefined }),
      // The order the cart held stays where it is, with its lines: only lines not yet on it come along.
      setOrderType: (orderType) =>
        set((s) => ({
          orderType,
          deliveryPaymentMode: 'prepaid',
          currentOrderId: undefined,
          stored: undefined,
          kotSent: false,
          paymentLocked: false,
          orderStatus: undefined,
          tableNumber: undefined,
          orderKey: undefined,
          kitchenSendAt: undefined,
          ...(s.items.some((l) => l.orderItemId) ? { items: s.items.filter((l) => !l.orderItemId), ...NO_OFFER } : {}),
        })),
      setDeliveryPaymentMode: (deliveryPaymentMode) => set({ deliveryPaymentMode }),
      // Redeemed points belong to the customer: another customer, or none, starts from 0.
      setCustomer: (c) =>
        set((s) => ({
          ...(c
            ? { customerId: c.id, selectedCustomer: c, customerName: c.name ?? undefined, customerPhone: c.phone ?? undefined }
            : { customerId: undefined, selectedCustomer: undefined }),
          ...(c?.id === s.customerId ? {} : { loyaltyPointsToRedeem: 0, loyaltyRedemptionAmount: 0 }),
        })),
      clearCustomer: () =>
        set({
          customerId: undefined,
          selectedCustomer: undefined,
          customerName: undefined,
          customerPhone: undefined,
          customerGstin: undefined,
          loyaltyPointsToRedeem: 0,
          loyaltyRedemptionAmount: 0,
        }),
      // The cart belongs to the table on screen: another table's order never comes along
      // (a cart of new lines not yet on any order does).
      setTableNumber: (n) =>
        set((s) =>
          n === s.tableNumber
            ? {}
            : s.currentOrderId
              ? { ...NO_ORDER, items: [], tableNumber: n }
              : { tableNumber: n, currentOrderId: undefined, orderKey: undefined, kitchenSendAt: undefined },
        ),
      setCustomerInfo: (customerName, customerPhone) => set({ customerName, customerPhone }),
      setCustomerGstin: (customerGstin) => set({ customerGstin }),
      setDiscount: (amount, reason) => {
        const cap = discountCap(get());
        const value = Number.isFinite(amount) ? Math.max(0, Math.min(amount, cap)) : 0;
        set({ discountAmount: value, discountReason: reason });
      },
      setTaxInclusive: (flag) => {
        if (flag && get().taxRegime === 'us_sales_tax') return;
        set({ taxInclusive: flag });
      },
      setTaxRegime: (taxRegime) => set(taxRegime === 'us_sales_tax' ? { taxRegime, taxInclusive: false } : { taxRegime }),
      setAppliedOffer: (offer) => set({ appliedOffer: offer, offerDiscountAmount: offer?.calculatedDiscount ?? 0 }),
      clearAppliedOffer: () => set(NO_OFFER),
      setLoyaltyRedemption: (loyaltyPointsToRedeem, loyaltyRedemptionAmount) => set({ loyaltyPointsToRedeem, loyaltyRedemptionAmount }),
      clearLoyaltyRedemption: () => set({ loyaltyPointsToRedeem: 0, loyaltyRedemptionAmount: 0 }),
      // An order cannot redeem while the programme is off, and the amount must follow the rate the
      // back end will value the points at, or the cart would promise a total the bill does not show.
      setLoyaltySettings: ({ loyaltyEnabled, redemptionRate, maxRedemptionPercent }) =>
        set((s) => ({
          loyaltySettings: { loyaltyEnabled, redemptionRate, maxRedemptionPercent },
          ...(!loyaltyEnabled
            ? { loyaltyPointsToRedeem: 0, loyaltyRedemptionAmount: 0 }
            : s.loyaltyPointsToRedeem > 0
              ? { loyaltyRedemptionAmount: s.loyaltyPointsToRedeem * redemptionRate }
              : {}),
        })),
      setAggregatorMetadata: (m) =>
        set(
          m
            ? { aggregatorMetadata: m, orderType: m.orderType ?? 'delivery', deliveryPaymentMode: m.paymentMode, customerName: m.customerName, customerPhone: m.customerPhone }
            : { aggregatorMetadata: undefined },
        ),
      setCurrentOrderId: (currentOrderId) => set({ currentOrderId }),
      setKotSent: (kotSent) => set({ kotSent }),
      setPaymentLocked: (paymentLocked) => set({ paymentLocked }),
      setOrderStatus: (orderStatus) => set({ orderStatus }),
      setServiceChargeOverride: (serviceChargeOverride) => set({ serviceChargeOverride }),
      setPackagingChargeOverride: (packagingChargeOverride) => set({ packagingChargeOverride }),
      setLiquorCategoryIds: (ids) => set({ liquorCategoryIds: new Set(ids) }),
      setLiquorVatRate: (liquorVatRate) => set({ liquorVatRate }),
      applySettings: (st) => {
        const regime = st.taxRegime || 'india_gst';
        set({
          taxInclusive: regime === 'us_sales_tax' ? false : Boolean(st.taxInclusive),
          serviceChargeType: st.serviceChargeType || 'percent',
          serviceChargePercent: st.serviceChargePercent ?? 0,
          serviceChargeAmount: st.serviceChargeAmount ?? 0,
          applyServiceChargeDineIn: st.applyServiceChargeDineIn ?? true,
          applyServiceChargeTakeaway: st.applyServiceChargeTakeaway ?? false,
          applyServiceChargeDelivery: st.applyServiceChargeDelivery ?? false,
          packagingCharge: st.packagingCharge ?? 0,
          applyPackagingChargeDineIn: st.applyPackagingChargeDineIn ?? false,
          applyPackagingChargeTakeaway: st.applyPackagingChargeTakeaway ?? true,
          applyPackagingChargeDelivery: st.applyPackagingChargeDelivery ?? true,
          liquorVatRate: st.liquorVatRate ?? 0,
          taxRegime: regime,
          vatRate: st.vatRate ?? 0,
          vatReducedRate: st.vatReducedRate ?? 0,
          stateTaxRate: st.stateTaxRate ?? 0,
          cityTaxRate: st.cityTaxRate ?? 0,
          countyTaxRate: st.countyTaxRate ?? 0,
          alcoholAdditionalTaxRate: st.alcoholAdditionalTaxRate ?? 0,
          skipTaxForAggregators: st.skipTaxForAggregators ?? true,
          defaultGstRate: st.defaultGstRate ?? 5,
        });
      },
      getTotals: () => computeCartTotals(get()),
    }),
    {
      name: CART_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: persisted,
      merge: (saved, current) => ({ ...current, ...(saved as Partial<CartState>) }),
    },
  ),
);
