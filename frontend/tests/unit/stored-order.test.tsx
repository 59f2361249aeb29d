// The cart over its order as stored: the order's figures and its lines are read as one, the
// cart lists that read's lines under that read's figures, a read older than what the cart wrote
// or shows changes nothing, and a line written elsewhere joins the cart when the order's change
// is heard, without a reload.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CartLine } from '@/features/billing/cart-totals';
import { useFollowStoredOrder } from '@/features/billing/hooks/use-stored-order';
import { cartDefaults, useCartStore } from '@/features/billing/stores/cart-store';
import { cartLinesOf, readStoredBill, type StoredBill } from '@/features/billing/stored-order';
import { useBillTotals } from '@/features/billing/use-bill-totals';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { MenuItem, Order, OrderItemView } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const cart = () => useCartStore.getState();
const dal = { id: 'item-dal', name: 'Dal Makhani', price: 250, categoryId: 'mains', taxRate: 5, isAvailable: true } as MenuItem;
const roll = { id: 'item-roll', name: 'Veg Spring Roll', price: 180, categoryId: 'starters', taxRate: 5, isAvailable: true } as MenuItem;
const chai = { id: 'item-chai', name: 'Masala Chai', price: 40, categoryId: 'drinks', taxRate: 5, isAvailable: true } as MenuItem;

const line = (id: string, item: MenuItem, quantity: number, over: Partial<OrderItemView> = {}): OrderItemView =>
  ({ id, orderId: 'o1', itemId: item.id, itemName: item.name, variantId: null, quantity, unitPrice: item.price, taxRate: 5, totalPrice: item.price * quantity, discountPercent: 0, discountAmount: 0, isComp: false, notes: null, status: 'sent', addonIds: [], addonNames: [], createdAt: '', ...over }) as OrderItemView;

// T3's bill as the back end makes it: 5 % GST, rounded to the rupee.
function order(subtotal: number, updatedAt: string): Order {
  const tax = subtotal * 0.05;
  const grand = Math.round(subtotal + tax);
  return { id: 'o1', orderNumber: 'ORD-3', orderType: 'dine_in', tableNumber: 'T3', status: 'active', subtotal, foodSubtotal: subtotal, liquorSubtotal: 0, taxAmount: tax, cgstAmount: tax / 2, sgstAmount: tax / 2, vatAmount: 0, discountAmount: 0, offerDiscountAmount: 0, loyaltyPointsRedeemed: 0, loyaltyRedemptionAmount: 0, serviceCharge: 0, packagingCharge: 0, serviceChargeOverride: null, packagingChargeOverride: null, roundOff: grand - subtotal - tax, grandTotal: grand, source: 'pos', paymentLocked: false, updatedAt } as unknown as Order;
}

const bill = (o: Order, lines: OrderItemView[], readAt: number): StoredBill => ({ order: o, lines, readAt });
const shown = (lines: OrderItemView[]) => lines.map((l) => ({ id: `stored-${l.id}`, item: [dal, roll, chai].find((m) => m.id === l.itemId)!, addons: [], quantity: l.quantity, unitPrice: l.unitPrice, totalPrice: l.totalPrice, orderItemId: l.id, sentToKitchen: true }) as CartLine);
const names = () => cart().items.map((l) => [l.item.name, l.orderItemId ?? null]);

beforeEach(() => {
  localStorage.clear();
  cart().clearCart();
  useCartStore.setState({ ...cartDefaults, liquorCategoryIds: new Set() });
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useAuthStore.setState({ token: null, expiresAt: null });
});

describe('the order read as one', () => {
  it('reads the lines again while the order moves under them, and gives the lines of the figures it returns', async () => {
    // A handheld adds the rolls between the first read of the order and its lines.
    const answers = { get_order: [order(250, 's1'), order(610, 's2'), order(610, 's2')], get_order_items: [[line('l1', dal, 1)], [line('l1', dal, 1), line('l2', roll, 2)]] };
    installFakeBridge((cmd) => (answers as Record<string, unknown[]>)[cmd]?.shift());
    let clock = 0;
    const read = await readStoredBill('o1', () => ++clock);
    expect(read.order.grandTotal).toBe(641);
    expect(read.lines.map((l) => l.id)).toEqual(['l1', 'l2']);
    // Its moment is when the read that held was begun.
    expect(read.readAt).toBe(2);
  });

  it('lists every stored line at its stored price, one whose item left the menu by its stored name', async () => {
    installFakeBridge((cmd) => (cmd === 'get_menu_items' ? [{ ...dal, price: 300 }] : []));
    const lines = await cartLinesOf([line('l1', dal, 2, { totalPrice: 450, discountAmount: 50, status: 'pending' }), line('l9', roll, 1, { itemName: 'Old Roll' })]);
    expect(lines.map((l) => [l.item.name, l.unitPrice, l.totalPrice, l.discountAmount, l.sentToKitchen, l.orderItemId])).toEqual([
      ['Dal Makhani', 250, 450, 50, false, 'l1'],
      ['Old Roll', 180, 180, 0, true, 'l9'],
    ]);
  });
});

describe('the cart over the stored order', () => {
  const first = [line('l1', dal, 1)];
  const later = [line('l1', dal, 1), line('l2', roll, 2)];

  function onOrder() {
    cart().setOrderType('dine_in');
    cart().setTableNumber('T3');
    cart().setCurrentOrderId('o1');
    cart().showStored(bill(order(250, 's1'), first, 10), shown(first));
  }

  it('lists the read’s lines under the read’s figures, keeping the lines not sent after them', () => {
    onOrder();
    cart().addItem(chai);
    const rowOfDal = cart().items[0].id;
    cart().showStored(bill(order(610, 's2'), later, 20), shown(later));
    expect(names()).toEqual([
      ['Dal Makhani', 'l1'],
      ['Veg Spring Roll', 'l2'],
      ['Masala Chai', null],
    ]);
    expect(cart().items[0].id).toBe(rowOfDal);
    expect(cart().stored?.order.grandTotal).toBe(641);
  });

  it.each([
    ['a read of another order', () => bill({ ...order(610, 's2'), id: 'o2' }, later, 20)],
    ['a read older than the one shown', () => bill(order(610, 's2'), later, 5)],
  ])('ignores %s', (_, stale) => {
    onOrder();
    cart().showStored(stale(), shown(later));
    expect(names()).toEqual([['Dal Makhani', 'l1']]);
    expect(cart().stored?.order.grandTotal).toBe(263);
  });

  it('keeps what the cart stored itself from a read begun before, and drops its own copy of a line a read brought first', () => {
    onOrder();
    cart().addItem(chai);
    const typed = cart().items[1].id;
    const begun = Date.now() - 1_000;
    cart().setCartItemOrderItemId(typed, 'l3');
    cart().showStored(bill(order(250, 's1'), first, begun), shown(first));
    expect(names()).toEqual([
      ['Dal Makhani', 'l1'],
      ['Masala Chai', 'l3'],
    ]);

    // Another tab's chai, read in before this tab hears that its own went in.
    cart().addItem(chai);
    const second = cart().items[2].id;
    const withChai = [...first, line('l3', chai, 1), line('l4', chai, 1)];
    cart().showStored(bill(order(330, 's3'), withChai, Date.now() + 1), shown(withChai));
    expect(names()).toEqual([
      ['Dal Makhani', 'l1'],
      ['Masala Chai', 'l3'],
      ['Masala Chai', 'l4'],
      ['Masala Chai', null],
    ]);
    cart().setCartItemOrderItemId(second, 'l4');
    expect(names()).toEqual([
      ['Dal Makhani', 'l1'],
      ['Masala Chai', 'l3'],
      ['Masala Chai', 'l4'],
    ]);
  });
});

describe("the cart's figures", () => {
  const totals = () => renderHook(() => useBillTotals(), { wrapper: withClient(new QueryClient()) }).result.current;

  it('are the stored ones while the cart lists exactly the read’s lines', () => {
    installFakeBridge(() => []);
    const lines = [line('l1', dal, 1), line('l2', roll, 2)];
    cart().setCurrentOrderId('o1');
    // Stored figures no preview of these lines would give, to tell them apart.
    cart().showStored(bill({ ...order(610, 's2'), serviceCharge: 61, grandTotal: 705 }, lines, 1), shown(lines));
    expect(totals()).toMatchObject({ subtotal: 610, serviceCharge: 61, grandTotal: 705 });
  });

  it.each([
    ['a line not sent', () => cart().addItem(chai), 650, 683],
    ['a line stored here that the read does not hold yet', () => cart().setCartItemOrderItemId((cart().addItem(chai), cart().items[2].id), 'l3'), 650, 683],
    ['a stored line cancelled here', () => cart().removeItemsByOrderItemIds(['l2']), 250, 263],
    // As the item discount dialog leaves the line: its stored amount after the discount.
    ['a stored line discounted here', () => useCartStore.setState((s) => ({ items: s.items.map((l, i) => (i === 1 ? { ...l, discountAmount: 60, totalPrice: 300 } : l)) })), 550, 578],
  ])('add up the order with %s', (_, change, subtotal, total) => {
    installFakeBridge(() => []);
    const lines = [line('l1', dal, 1), line('l2', roll, 2)];
    cart().setCurrentOrderId('o1');
    cart().showStored(bill(order(610, 's2'), lines, 1), shown(lines));
    change();
    expect(totals()).toMatchObject({ subtotal, grandTotal: total });
  });
});

function withClient(client: QueryClient) {
  return ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

/** The cart on T3's order o1, followed as the till follows it, once it lists the order's Dal Makhani and hears the order's changes. */
async function followT3(host: ReturnType<typeof installFakeBridge>): Promise<QueryClient> {
  cart().setOrderType('dine_in');
  cart().setTableNumber('T3');
  cart().setCurrentOrderId('o1');
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  renderHook(() => useFollowStoredOrder(), { wrapper: withClient(client) });
  await waitFor(() => expect(names()).toEqual([['Dal Makhani', 'l1']]));
  await waitFor(() => expect(host.calls.some((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'order:changed')).toBe(true));
  return client;
}

describe('a line written elsewhere', () => {
  it('joins the cart, with its figures, when the order is told changed', async () => {
    const stored = { lines: [line('l1', dal, 1)], order: order(250, 's1') };
    const host = installFakeBridge((cmd) => {
      if (cmd === 'get_order') return stored.order;
      if (cmd === 'get_order_items') return stored.lines;
      if (cmd === 'get_menu_items') return [dal, roll, chai];
      return null;
    });
    const client = await followT3(host);

    stored.lines = [line('l1', dal, 1), line('l2', roll, 2)];
    stored.order = order(610, 's2');
    act(() => host.push('order:changed', { orderId: 'o1' }));
    await waitFor(() => expect(names()).toEqual([['Dal Makhani', 'l1'], ['Veg Spring Roll', 'l2']]));
    expect(cart().stored?.order.grandTotal).toBe(641);

    // Another order's change reads nothing.
    act(() => host.push('order:changed', { orderId: 'o9' }));
    expect(client.isFetching()).toBe(0);
  });
});

describe('an order merged away', () => {
  it('takes the cart to the bill it was merged into, with the lines not sent yet still to send', async () => {
    // T3's order is merged into T1's: its lines moved there, it is cancelled with the merge's reason.
    const stored = { merged: false };
    const target = { ...order(430, 't1'), id: 'o2', orderNumber: 'ORD-1', tableNumber: 'T1' } as Order;
    const host = installFakeBridge((cmd, args) => {
      if (cmd === 'get_order') {
        if (args.id === 'o2') return target;
        return stored.merged ? { ...order(250, 's2'), status: 'cancelled', cancelReason: 'Merged into order #ORD-1 (Table T1)' } : order(250, 's1');
      }
      if (cmd === 'get_order_items') return args.orderId === 'o2' ? [line('l1', dal, 1, { orderId: 'o2' }), line('l7', roll, 1, { orderId: 'o2' })] : stored.merged ? [] : [line('l1', dal, 1)];
      if (cmd === 'get_table_by_number') return { id: 'tbl-1', tableNumber: 'T1', currentOrderId: 'o2' };
      if (cmd === 'get_kots') return [];
      if (cmd === 'get_menu_items') return [dal, roll, chai];
      return null;
    });
    await followT3(host);
    cart().addItem(chai);

    stored.merged = true;
    act(() => host.push('order:changed', { orderId: 'o1' }));
    await waitFor(() => expect(cart().currentOrderId).toBe('o2'));
    await waitFor(() => expect(names()).toEqual([['Dal Makhani', 'l1'], ['Veg Spring Roll', 'l7'], ['Masala Chai', null]]));
    expect(cart().tableNumber).toBe('T1');
    expect(cart().stored?.order.grandTotal).toBe(target.grandTotal);
  });
});
