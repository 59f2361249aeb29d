import { beforeEach, describe, expect, it, vi } from 'vitest';
import { moveVariantFocus } from '@/features/menu/hooks/use-item-options-keyboard';
import { composeItemNotes, parseItemNotes } from '@/features/menu/item-notes';
import { acquireOrderLock, ORDER_LOCK_KEY, releaseOrderLock } from '@/features/billing/order-lock';
import { CART_STORAGE_KEY, cartDefaults, useCartStore, type CartState } from '@/features/billing/stores/cart-store';
import type { ItemAddon, ItemVariant, MenuItem } from '@/lib/bindings';

const menuItem = (over: Partial<MenuItem> = {}): MenuItem =>
  ({ id: 'i1', categoryId: 'food', name: 'Paneer Tikka', price: 100, taxRate: 5, isVeg: true, isAvailable: true, station: 'kitchen', ...over }) as MenuItem;
const variant = (over: Partial<ItemVariant> = {}): ItemVariant =>
  ({ id: 'v1', itemId: 'i1', name: 'Large', priceModifier: 40, isDefault: false, displayOrder: 0, isActive: true, ...over }) as ItemVariant;
const addon = (over: Partial<ItemAddon> = {}): ItemAddon =>
  ({ id: 'a1', itemId: 'i1', name: 'Cheese', price: 20, addonGroup: null, maxSelection: 1, isActive: true, ...over }) as ItemAddon;

const cart = () => useCartStore.getState();
const reset = (over: Partial<CartState> = {}) => {
  useCartStore.getState().clearCart();
  useCartStore.setState({ ...cartDefaults, liquorCategoryIds: new Set(), ...over });
};

beforeEach(() => {
  localStorage.clear();
  reset();
});

describe('adding lines', () => {
  it('merges a plain repeat, keeps notes, add-ons and variants apart, prices each line', () => {
    // A plain repeat never joins a line with add-ons: it would be charged for add-ons it lacks.
    cart().addItem(menuItem());
    cart().addItem(menuItem(), undefined, [], 2);
    expect(cart().items).toHaveLength(1);
    expect(cart().items[0]).toMatchObject({ quantity: 3, unitPrice: 100, totalPrice: 300 });

    cart().addItem(menuItem(), undefined, [], 1, 'Less Spicy');
    cart().addItem(menuItem(), undefined, [addon()]);
    cart().addItem(menuItem(), variant(), [addon()], 2);
    cart().addItem(menuItem(), variant());
    expect(cart().items.map((l) => [l.quantity, l.unitPrice, l.totalPrice])).toEqual([
      [3, 100, 300],
      [1, 100, 100],
      [1, 120, 120],
      [2, 160, 320],
      [1, 140, 140],
    ]);
    // A line loaded from an order never merges with a fresh one.
    cart().addItem(menuItem(), undefined, [], 1, undefined, 'oi-1', true);
    expect(cart().items.at(-1)).toMatchObject({ orderItemId: 'oi-1', sentToKitchen: true });
    cart().addItem(menuItem());
    expect(cart().items[0].quantity).toBe(4);
  });

  it('stops a quantity at 99 and refuses the 101st line', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    cart().addItem(menuItem(), undefined, [], 150);
    expect(cart().items[0].quantity).toBe(99);
    cart().addItem(menuItem(), undefined, [], 5);
    expect(cart().items[0].quantity).toBe(99);
    cart().updateQuantity(cart().items[0].id, 120);
    expect(cart().items[0]).toMatchObject({ quantity: 99, totalPrice: 9900 });
    for (let i = 1; i < 100; i += 1) cart().addItem(menuItem({ id: `i${i + 1}` }));
    expect(cart().items).toHaveLength(100);
    cart().addItem(menuItem({ id: 'one-too-many' }));
    expect(cart().items).toHaveLength(100);
    expect(warn).toHaveBeenCalledWith('Cannot add more items: cart limit of 100 reached');
    cart().updateQuantity(cart().items[0].id, 0);
    expect(cart().items).toHaveLength(99);
  });

  it('keeps liquor out of takeaway and delivery carts only', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const beer = menuItem({ id: 'beer', categoryId: 'bar' });
    for (const [orderType, lines] of [['dine_in', 1], ['takeaway', 0], ['delivery', 0]] as const) {
      reset({ orderType, liquorCategoryIds: new Set(['bar']) });
      cart().addItem(beer);
      expect(cart().items, orderType).toHaveLength(lines);
    }
  });
});

describe('the menu as it is now', () => {
  it("prices the lines not on the order at the menu's price now, and leaves the stored ones as stored", () => {
    cart().addItem(menuItem(), variant(), [addon()], 2);
    cart().addItem(menuItem({ id: 'i2', name: 'Jeera Rice', price: 63 }));
    cart().addItem(menuItem({ id: 'i2', name: 'Jeera Rice', price: 63 }), undefined, [], 1, undefined, 'oi-1', true);
    const before = cart().items;
    // Nothing changed: the same lines, not even copies.
    cart().followMenu([menuItem(), menuItem({ id: 'i2', name: 'Jeera Rice', price: 63 })]);
    expect(cart().items).toBe(before);
    // Repriced elsewhere; a dish the menu no longer sells keeps its line (the cart marks it).
    cart().followMenu([menuItem({ id: 'i2', name: 'Jeera Rice', price: 79 })]);
    expect(cart().items.map((l) => [l.item.name, l.unitPrice, l.totalPrice, l.orderItemId])).toEqual([
      ['Paneer Tikka', 160, 320, undefined],
      ['Jeera Rice', 79, 79, undefined],
      ['Jeera Rice', 63, 63, 'oi-1'],
    ]);
    cart().followMenu([menuItem({ price: 120 }), menuItem({ id: 'i2', name: 'Jeera Rice', price: 79 })]);
    expect(cart().items[0]).toMatchObject({ unitPrice: 180, totalPrice: 360 });
  });
});

describe('manual discount clamp', () => {
  it.each([
    // lines 200 at 5% tax (T 10), service 10% (C 20), dine-in: cap 230
    ['above the cap', 'dine_in', 500, 230],
    ['negative', 'dine_in', -5, 0],
    ['within', 'dine_in', 50, 50],
    // takeaway adds the packaging charge of 30: cap 260
    ['takeaway with packaging', 'takeaway', 999, 260],
  ] as const)('%s', (_name, orderType, asked, stored) => {
    reset({ orderType, serviceChargePercent: 10, packagingCharge: 30 });
    cart().addItem(menuItem(), undefined, [], 2);
    cart().setDiscount(asked, 'regular');
    expect(cart().discountAmount).toBeCloseTo(stored, 6);
    expect(cart().discountReason).toBe('regular');
  });
});

describe('totals preview', () => {
  it('India GST: GST on the service charge at the food rate, halves and round-off', () => {
    reset({ serviceChargePercent: 10 });
    cart().addItem(menuItem());
    const t = cart().getTotals();
    expect(t).toMatchObject({ subtotal: 100, serviceCharge: 10, taxAmount: 5.5, cgstAmount: 2.75, sgstAmount: 2.75, roundOff: 0.5, grandTotal: 116 });
    expect(t.taxBreakdown.map((r) => [r.componentCode, r.taxAmount, r.displayOrder])).toEqual([
      ['CGST', 2.75, 1],
      ['SGST', 2.75, 2],
    ]);
  });

  it('India GST: liquor at the liquor VAT; an aggregator delivery has no GST and no charges', () => {
    const liquor = new Set(['bar']);
    reset({ serviceChargePercent: 10, packagingCharge: 20, applyPackagingChargeDineIn: true, liquorCategoryIds: liquor, liquorVatRate: 20 });
    cart().addItem(menuItem());
    cart().addItem(menuItem({ id: 'rum', categoryId: 'bar', price: 200, taxRate: 0 }));
    const t = cart().getTotals();
    expect(t).toMatchObject({ foodSubtotal: 100, liquorSubtotal: 200, vatAmount: 40, serviceCharge: 30, packagingCharge: 20 });
    expect(t.taxBreakdown.find((r) => r.componentCode === 'VAT_LIQUOR')).toMatchObject({ componentName: 'VAT (Liquor)', rate: 20, taxableAmount: 200, taxAmount: 40 });

    reset({ serviceChargePercent: 10, packagingCharge: 20 });
    cart().setAggregatorMetadata({ platform: 'zomato', platformOrderId: 'Z1', paymentMode: 'prepaid' });
    cart().addItem(menuItem());
    expect(cart().getTotals()).toMatchObject({ taxAmount: 0, cgstAmount: 0, sgstAmount: 0, serviceCharge: 0, packagingCharge: 0, grandTotal: 100 });
  });

  it.each([
    ['takeaway', 5, 105],
    ['delivery', 5, 105],
    // Eaten in, the food keeps its own rate, as the stored order taxes it.
    ['dine_in', 18, 118],
  ] as const)('simple VAT: a food line of 100 at 18%% for %s is taxed at %s%%', (orderType, rate, total) => {
    reset({ orderType, taxRegime: 'simple_vat', vatRate: 12, vatReducedRate: 5, applyServiceChargeDineIn: false, applyPackagingChargeTakeaway: false, applyPackagingChargeDelivery: false });
    cart().addItem(menuItem({ taxRate: 18 }));
    const t = cart().getTotals();
    expect(t).toMatchObject({ taxAmount: rate, roundOff: 0, grandTotal: total });
    expect(t.taxBreakdown).toEqual([{ componentCode: 'VAT_STANDARD', componentName: 'VAT', rate, taxableAmount: 100, taxAmount: rate, displayOrder: 1 }]);
  });

  it('an empty cart has no charges, whatever the order type', () => {
    for (const orderType of ['dine_in', 'takeaway', 'delivery'] as const) {
      reset({ orderType, packagingCharge: 20, serviceChargeType: 'fixed', serviceChargeAmount: 15, applyServiceChargeTakeaway: true });
      expect(cart().getTotals(), orderType).toMatchObject({ packagingCharge: 0, serviceCharge: 0, grandTotal: 0, taxBreakdown: [] });
    }
  });

  it('tax-inclusive prices take the tax out of the line total', () => {
    reset({ taxInclusive: true, applyServiceChargeDineIn: false });
    cart().addItem(menuItem({ price: 105 }));
    const t = cart().getTotals();
    expect(t.subtotal).toBeCloseTo(100, 9);
    expect(t.taxAmount).toBe(5);
    expect(t.grandTotal).toBe(105);
  });

  it('US sales tax: three rates on the discounted bill, alcohol tax on the liquor share, never inclusive', () => {
    reset({ taxRegime: 'us_sales_tax', stateTaxRate: 6, cityTaxRate: 2, countyTaxRate: 1, alcoholAdditionalTaxRate: 10, liquorCategoryIds: new Set(['bar']), applyServiceChargeDineIn: false });
    cart().setTaxInclusive(true);
    expect(cart().taxInclusive).toBe(false);
    cart().addItem(menuItem({ price: 80 }));
    cart().addItem(menuItem({ id: 'wine', categoryId: 'bar', price: 20 }));
    cart().setDiscount(10);
    const t = cart().getTotals();
    // taxable 90; state 5.40, city 1.80, county 0.90; liquor share of the discount 2, alcohol 18 × 10%
    expect(t).toMatchObject({ taxAmount: 8.1, vatAmount: 1.8, grandTotal: 99.9, roundOff: 0 });
    expect(t.taxBreakdown.map((r) => r.componentCode)).toEqual(['SALES_TAX_STATE', 'SALES_TAX_CITY', 'SALES_TAX_COUNTY', 'ALCOHOL_TAX']);
  });
});

describe('order type and persistence', () => {
  it('a new order type drops the order link and the table, with the lines on that order, and keeps the new ones', () => {
    cart().addItem(menuItem({ id: 'i0', name: 'Dal' }), undefined, [], 1, undefined, 'oi-1', true);
    cart().addItem(menuItem());
    useCartStore.setState({ currentOrderId: 'o1', kotSent: true, tableNumber: '4', deliveryPaymentMode: 'cod', orderKey: 'k1', kitchenSendAt: 1 });
    cart().setOrderType('takeaway');
    expect(cart()).toMatchObject({ orderType: 'takeaway', currentOrderId: undefined, kotSent: false, tableNumber: undefined, deliveryPaymentMode: 'prepaid', orderKey: undefined, kitchenSendAt: undefined });
    expect(cart().items.map((l) => [l.item.name, l.orderItemId])).toEqual([['Paneer Tikka', undefined]]);
  });

  it("another table never brings the last table's order along; a cart of new lines follows the table", () => {
    cart().addItem(menuItem(), undefined, [], 1, undefined, 'oi-t1', true);
    useCartStore.setState({ currentOrderId: 'o-t1', tableNumber: 'T1', kotSent: true, discountAmount: 20, orderStatus: 'active' });
    cart().setTableNumber('T2');
    expect(cart()).toMatchObject({ tableNumber: 'T2', currentOrderId: undefined, kotSent: false, discountAmount: 0, orderStatus: undefined });
    expect(cart().items).toEqual([]);

    // Lines picked before any order exists are the ones the table is being chosen for.
    cart().addItem(menuItem());
    cart().setTableNumber('T3');
    expect(cart().tableNumber).toBe('T3');
    expect(cart().items).toHaveLength(1);
  });

  it('keeps the lines a KOT took as the stored lines, marked sent, once each; a line it did not take stays as it was', () => {
    cart().addItem(menuItem({ id: 'i0', name: 'Held' }), undefined, [], 1, undefined, 'oi-held', false);
    cart().addItem(menuItem());
    cart().addItem(menuItem({ id: 'i2', name: 'Dal' }));
    cart().addItem(menuItem({ id: 'i3', name: 'Naan' }));
    const [held, paneer, dal] = cart().items;
    // A read of the order brought the Dal's stored line in before the send's answer came.
    cart().addItem(menuItem({ id: 'i2', name: 'Dal' }), undefined, [], 1, undefined, 'oi-dal', true);
    const orderKey = cart().beginKitchenSend();
    expect(orderKey).not.toBe('');
    cart().sentToKitchen('o1', [
      { cartId: paneer.id, orderItemId: 'oi-paneer' },
      { cartId: dal.id, orderItemId: 'oi-dal' },
      { cartId: held.id, orderItemId: 'oi-held' },
    ]);
    expect(cart().items.map((l) => [l.item.name, l.orderItemId, l.sentToKitchen])).toEqual([
      ['Held', 'oi-held', true],
      ['Paneer Tikka', 'oi-paneer', true],
      ['Dal', 'oi-dal', true],
      ['Naan', undefined, undefined],
    ]);
    expect(cart()).toMatchObject({ currentOrderId: 'o1', kotSent: true, orderKey: undefined, kitchenSendAt: undefined });
  });

  it("keeps one order's key for every send until the cart has its order", () => {
    cart().addItem(menuItem());
    const first = cart().beginKitchenSend();
    cart().endKitchenSend();
    expect(cart().beginKitchenSend()).toBe(first);
    useCartStore.setState({ currentOrderId: 'o1' });
    expect(cart().beginKitchenSend()).toBe('');
    // Another table is another order.
    useCartStore.setState({ currentOrderId: undefined, tableNumber: 'T1' });
    const atT1 = cart().beginKitchenSend();
    cart().setTableNumber('T2');
    expect(cart().orderKey).toBeUndefined();
    expect(cart().beginKitchenSend()).not.toBe(atT1);
  });

  it(`saves under "${CART_STORAGE_KEY}" only what a reload brings back`, async () => {
    cart().addItem(menuItem(), variant(), [addon()], 2, 'Less Spicy');
    cart().updateCartItemDiscount(cart().items[0].id, { discountPercent: 10, discountAmount: 32, isComp: false });
    cart().setCustomer({ id: 'c1', name: 'Asha', phone: '9876543210' });
    cart().setCustomerGstin('27AAAAA0000A1Z5');
    cart().setDiscount(20, 'regular');
    cart().setAppliedOffer({ offer: { id: 'off1' }, calculatedDiscount: 15 });
    cart().setLoyaltyRedemption(100, 10);
    cart().setServiceChargeOverride(0);
    cart().setOrderType('delivery');
    cart().setDeliveryPaymentMode('cod');
    const aggregatorMetadata = { platform: 'swiggy', platformOrderId: 'S-77', paymentMode: 'cod' } as const;
    useCartStore.setState({ currentOrderId: 'o9', tableNumber: 'T2', kotSent: true, orderStatus: 'active', aggregatorMetadata, orderKey: 'k9', kitchenSendAt: 1700 });

    const raw = localStorage.getItem(CART_STORAGE_KEY)!;
    const saved = JSON.parse(raw);
    expect(saved.version).toBe(0);
    expect(Object.keys(saved.state).sort()).toEqual(
      ['aggregatorMetadata', 'currentOrderId', 'customerId', 'customerName', 'customerPhone', 'deliveryPaymentMode', 'items', 'kitchenSendAt', 'kotSent', 'orderKey', 'orderStatus', 'orderType', 'paymentLocked', 'tableNumber'].sort(),
    );
    expect(saved.state.items[0].discountPercent).toBeUndefined();

    // A fresh page: defaults in memory, the saved record in storage.
    reset();
    localStorage.setItem(CART_STORAGE_KEY, raw);
    await useCartStore.persist.rehydrate();
    const s = cart();
    expect(s).toMatchObject({ currentOrderId: 'o9', orderType: 'delivery', tableNumber: 'T2', customerId: 'c1', customerName: 'Asha', customerPhone: '9876543210', deliveryPaymentMode: 'cod', kotSent: true, aggregatorMetadata, orderKey: 'k9', kitchenSendAt: 1700 });
    expect(s.items[0]).toMatchObject({ quantity: 2, unitPrice: 160, totalPrice: 320, notes: 'Less Spicy' });
    expect(s.items[0].discountPercent).toBeUndefined();
    expect(s).toMatchObject({ selectedCustomer: undefined, discountAmount: 0, appliedOffer: undefined, offerDiscountAmount: 0, loyaltyRedemptionAmount: 0, serviceChargeOverride: null, customerGstin: undefined });
  });
});

describe('item notes', () => {
  it.each([
    [['Extra Spicy', 'Less Spicy'], '  birthday  ', 'Extra Spicy, Less Spicy | birthday'],
    [['No Onion'], '', 'No Onion'],
    [[], 'allergic to nuts', 'allergic to nuts'],
    [[], '   ', undefined],
  ])('compose %j + %j', (chips, note, text) => {
    expect(composeItemNotes(chips, note)).toBe(text);
  });

  it.each([
    ['Extra Spicy, Less Spicy | birthday', ['Extra Spicy', 'Less Spicy'], 'birthday'],
    ['No Onion, Jain', ['No Onion', 'Jain'], ''],
    ['please bring it out with the starters, thanks', [], 'please bring it out with the starters, thanks'],
    ['Jain | a | b', ['Jain'], 'a | b'],
    ['', [], ''],
  ])('parse %j', (text, chips, note) => {
    expect(parseItemNotes(text)).toEqual({ chips, note });
  });
});

describe('option picker keys with 7 variants (rows of 3, 3, 1)', () => {
  it.each([
    ['ArrowRight', 2, 3],
    ['ArrowRight', 6, 0],
    ['ArrowRight', 0, 1],
    ['ArrowLeft', 0, 6],
    ['ArrowLeft', 3, 2],
    ['ArrowLeft', 6, 5],
    ['ArrowDown', 5, 2],
    ['ArrowDown', 3, 6],
    ['ArrowDown', 6, 0],
    ['ArrowUp', 1, 6],
    ['ArrowUp', 0, 6],
    ['ArrowUp', 2, 6],
    ['ArrowUp', 4, 1],
  ])('%s from tile %i goes to %i', (key, from, to) => {
    expect(moveVariantFocus(key, from, 7)).toBe(to);
  });
});

describe('order lock between tabs', () => {
  it('refuses a fresh lock of another tab, takes a stale one, and releases only its own', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const now = 1_000_000;
    expect(acquireOrderLock('tab-a', now)).toBe(true);
    expect(acquireOrderLock('tab-a', now + 1)).toBe(true);
    expect(acquireOrderLock('tab-b', now + 29_999)).toBe(false);
    releaseOrderLock('tab-b');
    expect(localStorage.getItem(ORDER_LOCK_KEY)).toContain('tab-a');
    expect(acquireOrderLock('tab-b', now + 30_001)).toBe(true);
    releaseOrderLock('tab-b');
    expect(localStorage.getItem(ORDER_LOCK_KEY)).toBeNull();
    localStorage.setItem(ORDER_LOCK_KEY, '{broken');
    releaseOrderLock('tab-a');
    expect(localStorage.getItem(ORDER_LOCK_KEY)).toBeNull();
  });
});
