import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createOrderInput } from '@/features/billing/order-input';
import { holdCart, loadOrderIntoCart, openTakenOverTable, useBillingFlows } from '@/features/billing/use-billing-flows';
import { useCartStore } from '@/features/billing/stores/cart-store';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { MenuItem, Order } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { installFakeBridge, removeBridge } from './fake-bridge';

const cart = () => useCartStore.getState();
const paneer = { id: 'item-paneer', name: 'Paneer Tikka', price: 250, categoryId: 'cat-starters', isAvailable: true } as MenuItem;

// A small back end: one order, lines numbered as they arrive, one ticket per send, and table 5
// in the state given.
function fakeBackEnd(table: { status: string; currentOrderId: string | null } = { status: 'available', currentOrderId: null }) {
  let lines = 0;
  const order = { id: 'order-1', orderNumber: 'ORD-1', status: 'active', grandTotal: 250 } as Order;
  return installFakeBridge((cmd, args) => {
    switch (cmd) {
      case 'create_order':
      case 'get_order':
        return order;
      case 'add_order_item':
        return { id: `line-${++lines}` };
      case 'create_kot':
        return [{ id: 'kot-1', kotNumber: 'K-T1-001' }];
      case 'send_to_kitchen': {
        const input = args.input as { items: unknown[] };
        return { order, items: input.items.map(() => ({ id: `line-${++lines}` })), kots: [{ id: 'kot-1', kotNumber: 'K-T1-001', printed: false }] };
      }
      case 'print_kot':
        return { success: true };
      case 'get_table_by_number':
        return { id: 'table-5', tableNumber: '5', ...table };
      default:
        return null;
    }
  });
}

let host: ReturnType<typeof fakeBackEnd>;
beforeEach(() => {
  localStorage.clear();
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
  cart().clearCart();
  host = fakeBackEnd();
});
afterEach(() => {
  cleanup();
  removeBridge();
  cart().clearCart();
  useAuthStore.setState({ token: null, expiresAt: null });
});

const callsOf = (cmd: string) => host.commandCalls().filter((c) => c.cmd === cmd);

/** The orders the cart asked for and the lines it put on them, whichever command carried them. */
function ordered() {
  const sends = callsOf('send_to_kitchen').map((c) => c.args.input as { order: unknown; items: unknown[] });
  return {
    orders: [...callsOf('create_order').map((c) => c.args.input), ...sends.map((i) => i.order).filter(Boolean)],
    lines: callsOf('add_order_item').length + sends.reduce((n, i) => n + i.items.length, 0),
  };
}

/** A platform's cash-on-delivery order with a known customer, redeemed points and both charges overridden. */
function fillRichCart() {
  cart().setAggregatorMetadata({ platform: 'swiggy', platformOrderId: 'SW-77', paymentMode: 'cod', customerName: 'Asha Rao', customerPhone: '9876543210' });
  cart().setCustomer({ id: 'cust-asha', name: 'Asha Rao', phone: '9876543210' });
  cart().setCustomerGstin('29ABCDE1234F1Z5');
  cart().setLoyaltyRedemption(40, 20);
  cart().setServiceChargeOverride(0);
  cart().setPackagingChargeOverride(15);
  cart().addItem(paneer);
}

const richInput = {
  orderType: 'delivery',
  paymentMode: 'cod',
  tableNumber: null,
  customerId: 'cust-asha',
  customerName: 'Asha Rao',
  customerPhone: '9876543210',
  customerGstin: '29ABCDE1234F1Z5',
  loyaltyPointsToRedeem: 40,
  source: 'swiggy',
  serviceChargeOverride: 0,
  packagingChargeOverride: 15,
};

function renderFlows(onPaymentReady: (order: Order) => void = () => {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  return renderHook(() => useBillingFlows({ onPaymentReady }), { wrapper }).result;
}

describe("the cart's create-order input", () => {
  it.each([
    ['dine-in', 'dine_in', 'prepaid', null],
    ['takeaway, paid before it leaves', 'takeaway', 'cod', 'prepaid'],
    ['cash-on-delivery', 'delivery', 'cod', 'cod'],
    ['prepaid delivery', 'delivery', 'prepaid', 'prepaid'],
  ] as const)('gives a %s order its payment mode', (_, orderType, deliveryPaymentMode, paymentMode) => {
    cart().setOrderType(orderType);
    cart().setDeliveryPaymentMode(deliveryPaymentMode);
    expect(createOrderInput(cart()).paymentMode).toBe(paymentMode);
  });

  it.each([
    ['takeaway', 'takeaway', null],
    ['cash-on-delivery', 'delivery', 'cod'],
    ['dine-in', 'dine_in', null],
  ] as const)('holds a %s cart with the payment mode only a delivery keeps', async (_, orderType, paymentMode) => {
    cart().setOrderType(orderType);
    cart().setDeliveryPaymentMode('cod');
    cart().addItem(paneer);
    await holdCart();
    expect(callsOf('create_order').map((c) => (c.args.input as { paymentMode: unknown }).paymentMode)).toEqual([paymentMode]);
  });

  it('carries the customer, points, platform and charge overrides of the cart', () => {
    fillRichCart();
    expect(createOrderInput(cart())).toEqual(richInput);
  });

  it('sends nothing for what a walk-in cart leaves empty; a zero override still counts', () => {
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().setServiceChargeOverride(0);
    expect(createOrderInput(cart())).toEqual({
      orderType: 'dine_in',
      paymentMode: null,
      tableNumber: '5',
      customerId: null,
      customerName: null,
      customerPhone: null,
      customerGstin: null,
      loyaltyPointsToRedeem: null,
      source: null,
      serviceChargeOverride: 0,
      packagingChargeOverride: null,
    });
  });
});

describe('every flow that makes the cart an order', () => {
  it.each([
    ['holding', async () => void (await holdCart())],
    ['paying', async () => {
      const flows = renderFlows();
      await act(() => flows.current.startPayment());
    }],
    ['sending the KOT', async () => {
      const flows = renderFlows();
      await act(() => flows.current.sendToKitchen());
    }],
  ])('sends the whole cart when %s, and links a platform\'s cart to its order', async (_, run) => {
    fillRichCart();
    await run();
    expect(ordered()).toEqual({ orders: [richInput], lines: 1 });
    expect(callsOf('link_aggregator_order').map((c) => c.args.input)).toEqual([
      { orderId: 'order-1', platform: 'swiggy', platformOrderId: 'SW-77', customerName: 'Asha Rao', customerPhone: '9876543210' },
    ]);
  });

  it('makes the order all the same when the link fails, and says so', async () => {
    const warning = vi.spyOn(notify, 'warning');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    removeBridge();
    host = installFakeBridge((cmd) => {
      if (cmd === 'link_aggregator_order') return Promise.reject('Permission denied: order:create permission required');
      return cmd === 'add_order_item' ? { id: 'line-1' } : { id: 'order-1', status: 'held' };
    });
    fillRichCart();
    await holdCart();
    expect(callsOf('add_order_item')).toHaveLength(1);
    expect(warning).toHaveBeenCalledWith('Aggregator link failed', {
      description: 'Order created but not linked to aggregator platform. Bill may show as Tax Invoice.',
    });
    expect(logged).toHaveBeenCalled();
    warning.mockRestore();
    logged.mockRestore();
  });

  it('holds a cart that already has an order without making another', async () => {
    fillRichCart();
    cart().setCurrentOrderId('order-1');
    await holdCart();
    expect(callsOf('create_order')).toHaveLength(0);
    expect(callsOf('link_aggregator_order')).toHaveLength(0);
    expect(callsOf('update_order').map((c) => c.args)).toContainEqual(expect.objectContaining({ id: 'order-1', input: { status: 'held' } }));
  });
});

describe('a held order brought back', () => {
  const held = {
    id: 'order-9',
    orderType: 'delivery',
    status: 'held',
    customerId: 'cust-asha',
    customerName: 'Asha Rao',
    customerPhone: '9876543210',
    customerGstin: '29ABCDE1234F1Z5',
    loyaltyPointsRedeemed: 40,
    loyaltyRedemptionAmount: 20,
    serviceChargeOverride: 0,
    packagingChargeOverride: 15,
    paymentLocked: false,
    discountAmount: 0,
    offerId: null,
  } as unknown as Order;

  it('keeps its customer, points and charge overrides in the cart', async () => {
    removeBridge();
    installFakeBridge((cmd) =>
      cmd === 'get_order' ? held : cmd === 'get_order_items' ? [{ id: 'line-1', itemId: paneer.id, quantity: 1, status: 'pending' }] : cmd === 'get_menu_items' ? [paneer] : [],
    );
    await loadOrderIntoCart(held);
    const s = cart();
    expect({ id: s.customerId, name: s.selectedCustomer?.name, phone: s.customerPhone, gstin: s.customerGstin }).toEqual({
      id: 'cust-asha',
      name: 'Asha Rao',
      phone: '9876543210',
      gstin: '29ABCDE1234F1Z5',
    });
    expect([s.loyaltyPointsToRedeem, s.loyaltyRedemptionAmount, s.serviceChargeOverride, s.packagingChargeOverride]).toEqual([40, 20, 0, 15]);
    expect(s.items.map((l) => l.orderItemId)).toEqual(['line-1']);
  });
});

describe('a dine-in cart sent to the kitchen', () => {
  it('leaves the table to the ticket, which occupies it in its own write', async () => {
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().addItem(paneer);
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    expect(callsOf('send_to_kitchen')).toHaveLength(1);
    expect(callsOf('update_table_status')).toEqual([]);
  });
});

describe('a cart sent to the kitchen', () => {
  type Sent = { orderId: string | null; order: unknown; orderKey: string | null; items: { itemId: string; idempotencyKey: string }[]; orderItemIds: string[] };
  const sends = () => callsOf('send_to_kitchen').map((c) => c.args.input as Sent);

  it('sends in one write the lines not on the order and those on it never sent, each under its own key', async () => {
    removeBridge();
    host = installFakeBridge((cmd, args) => {
      if (cmd === 'get_order') return { id: 'order-1', orderType: 'dine_in', tableNumber: '5', status: 'active', paymentLocked: false, loyaltyPointsRedeemed: 0, discountAmount: 0 };
      if (cmd === 'get_order_items') return [{ id: 'line-held', itemId: paneer.id, itemName: paneer.name, quantity: 1, status: 'pending' }];
      if (cmd === 'get_menu_items') return [paneer];
      if (cmd === 'get_kots') return [];
      if (cmd === 'send_to_kitchen') {
        const input = args.input as Sent;
        return { order: { id: 'order-1' }, items: input.items.map((_, i) => ({ id: `line-new-${i}` })), kots: [{ id: 'kot-1', kotNumber: 'K-T1-001', printed: false }] };
      }
      return cmd === 'print_kot' ? { success: true } : null;
    });
    await loadOrderIntoCart({ id: 'order-1' });
    cart().addItem({ ...paneer, id: 'item-dal', name: 'Dal Makhani' } as MenuItem, undefined, [], 2);
    const typed = cart().items.find((l) => !l.orderItemId)!;
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    expect(sends()).toEqual([
      {
        orderId: 'order-1',
        order: null,
        orderKey: null,
        items: [expect.objectContaining({ itemId: 'item-dal', quantity: 2, idempotencyKey: typed.id })],
        orderItemIds: ['line-held'],
      },
    ]);
    expect(cart().items.map((l) => [l.orderItemId, l.sentToKitchen])).toEqual([
      ['line-held', true],
      ['line-new-0', true],
    ]);
    expect([cart().kotSent, cart().kitchenSendAt]).toEqual([true, undefined]);
    expect(callsOf('print_kot').map((c) => c.args.kotId ?? c.args.id)).toEqual(['kot-1']);
  });

  it('goes on at once with a send a reloaded page had made, under the same keys', async () => {
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().addItem(paneer);
    const orderKey = cart().beginKitchenSend();
    const line = cart().items[0].id;
    const flows = renderFlows();
    await vi.waitFor(() => expect(sends()).toHaveLength(1));
    expect(sends()[0]).toMatchObject({ orderId: null, orderKey, items: [{ itemId: paneer.id, idempotencyKey: line }] });
    await vi.waitFor(() => expect(cart().kitchenSendAt).toBeUndefined());
    expect(cart().items.map((l) => [l.orderItemId, l.sentToKitchen])).toEqual([['line-1', true]]);
    await vi.waitFor(() => expect(flows.current.sending).toBe(false));
  });

  it('leaves a send begun long ago to the cashier, who sends it again under the same keys', async () => {
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().addItem(paneer);
    const orderKey = cart().beginKitchenSend();
    useCartStore.setState({ kitchenSendAt: Date.now() - 3 * 60_000 });
    const flows = renderFlows();
    await act(async () => undefined);
    expect(sends()).toEqual([]);
    expect(cart().kitchenSendAt).toBeUndefined();
    await act(() => flows.current.sendToKitchen());
    expect(sends().map((i) => i.orderKey)).toEqual([orderKey]);
  });

  it.each([
    ['prints the tickets that never reached a printer', false, ['kot-1'], null],
    ['prints nothing again of tickets already printed, and says so', true, [], 'KOT K-T1-001 already sent'],
  ])('answered with the tickets a first send made, %s', async (_, printed, prints, told) => {
    removeBridge();
    host = installFakeBridge((cmd) => {
      if (cmd === 'send_to_kitchen') return { order: { id: 'order-1' }, items: [{ id: 'line-1' }], kots: [{ id: 'kot-1', kotNumber: 'K-T1-001', printed }] };
      return cmd === 'print_kot' ? { success: true } : null;
    });
    const success = vi.spyOn(notify, 'success');
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().addItem(paneer);
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    expect(callsOf('print_kot').map((c) => c.args.kotId ?? c.args.id)).toEqual(prints);
    if (told) expect(success).toHaveBeenCalledWith(told);
    success.mockRestore();
  });
});

describe('the end of a dine-in payment', () => {
  // The payment frees the table where it is taken, whichever door took it: the till's screen
  // writes no table of its own afterwards, whatever the kitchen still cooks.
  it.each([
    ['a table the payment freed', { status: 'available', currentOrderId: null }],
    ['a table another order took since', { status: 'occupied', currentOrderId: 'order-2' }],
    ['a table the order still names', { status: 'occupied', currentOrderId: 'order-1' }],
  ])('leaves %s to the payment', async (_, table) => {
    removeBridge();
    host = fakeBackEnd(table);
    cart().setOrderType('dine_in');
    cart().setTableNumber('5');
    cart().addItem(paneer);
    const flows = renderFlows();
    await act(() => flows.current.startPayment());
    await act(() => flows.current.finishPayment());
    expect(callsOf('create_order')).toHaveLength(1);
    expect(callsOf('update_table_status')).toEqual([]);
    expect(cart().items).toEqual([]);
  });
});

describe('a write refused because someone else holds the table', () => {
  const held = "T1 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN";
  const dal = { id: 'item-dal', name: 'Dal Makhani', price: 263, categoryId: 'cat-mains', isAvailable: true } as MenuItem;

  // The table's order holds one line, and every write to it is refused with the holder's text
  // until the table is taken over (`table.taken`).
  function heldTableBackEnd(table: { taken: boolean; refusing?: string } = { taken: false }, storedLine = 'sent') {
    let lines = 1;
    return installFakeBridge((cmd) => {
      if (table.taken && table.refusing && cmd === 'send_to_kitchen') return Promise.reject(table.refusing);
      if (table.taken) {
        if (cmd === 'add_order_item') return { id: `line-${++lines}` };
        if (cmd === 'create_kot') return [{ id: 'kot-2', kotNumber: 'K-T1-002' }];
        if (cmd === 'send_to_kitchen') {
          return { order: { id: 'order-1' }, items: [{ id: `line-${++lines}` }], kots: [{ id: 'kot-2', kotNumber: 'K-T1-002', printed: false }] };
        }
        if (cmd === 'print_kot') return { success: true };
        if (cmd === 'update_order') return {};
      }
      switch (cmd) {
        case 'get_order':
          return { id: 'order-1', orderNumber: 'ORD-1', orderType: 'dine_in', tableNumber: 'T1', status: 'active', grandTotal: 352, paymentLocked: false, loyaltyPointsRedeemed: 0, discountAmount: 0 } as unknown as Order;
        case 'get_order_items':
          return [{ id: 'line-1', itemId: paneer.id, quantity: 1, status: storedLine }];
        case 'get_menu_items':
          return [paneer, dal];
        case 'get_kots':
          return [{ id: 'kot-1' }];
        case 'add_order_item':
        case 'update_order':
        case 'create_kot':
        case 'send_to_kitchen':
        case 'apply_offer':
          return Promise.reject(held);
        default:
          return null;
      }
    });
  }

  async function tableOrderWithATypedLine() {
    await loadOrderIntoCart({ id: 'order-1', orderType: 'dine_in', tableNumber: 'T1', status: 'active', paymentLocked: false, loyaltyPointsRedeemed: 0, discountAmount: 0 } as unknown as Order);
    cart().addItem(dal);
    expect(cart().items.map((l) => l.item.name)).toEqual(['Paneer Tikka', 'Dal Makhani']);
  }

  it.each([
    ['KOT', (flows: ReturnType<typeof useBillingFlows>) => flows.sendToKitchen()],
    ['Pay', (flows: ReturnType<typeof useBillingFlows>) => flows.startPayment()],
    ['Hold', (flows: ReturnType<typeof useBillingFlows>) => flows.hold()],
  ])('leaves only what is stored in the cart after %s, and says who holds the table', async (_, press) => {
    host = heldTableBackEnd();
    const error = vi.spyOn(notify, 'error').mockImplementation(() => '');
    await tableOrderWithATypedLine();
    const flows = renderFlows(() => {
      throw new Error('no payment may start');
    });
    await act(() => press(flows.current));
    expect(cart().items.map((l) => [l.item.name, l.orderItemId])).toEqual([['Paneer Tikka', 'line-1']]);
    expect(cart().currentOrderId).toBe('order-1');
    expect(flows.current.heldTable).toMatchObject({ tableNumber: 'T1', message: held });
    // The typed line is kept aside, to be added again once the table is this till's.
    expect(flows.current.heldTable?.unsent.map((l) => [l.item.name, l.orderItemId])).toEqual([['Dal Makhani', undefined]]);
    expect(error).not.toHaveBeenCalled();
    act(() => flows.current.clearHeldTable());
    expect(flows.current.heldTable).toBeNull();
    error.mockRestore();
  });

  it("offers the take-over when only the order's offer is refused on the way to the payment", async () => {
    host = heldTableBackEnd();
    const error = vi.spyOn(notify, 'error').mockImplementation(() => '');
    await loadOrderIntoCart({ id: 'order-1' } as Order);
    cart().setAppliedOffer({ offer: { id: 'offer-1', name: 'Tenth off' }, calculatedDiscount: 35 });
    const paying = vi.fn();
    const flows = renderFlows(paying);
    await act(() => flows.current.startPayment());
    expect(paying).not.toHaveBeenCalled();
    expect(flows.current.heldTable).toMatchObject({ tableNumber: 'T1', act: 'pay', message: held });
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it.each([
    ['KOT', (flows: ReturnType<typeof useBillingFlows>) => flows.sendToKitchen(), 'send_to_kitchen'],
    ['Hold', (flows: ReturnType<typeof useBillingFlows>) => flows.hold(), 'update_order'],
  ])('puts the till on the table after the take-over, with the stored lines, and goes on with the refused %s', async (_, press, goesOn) => {
    const table = { taken: false };
    host = heldTableBackEnd(table);
    await tableOrderWithATypedLine();
    const flows = renderFlows();
    await act(() => press(flows.current));
    expect(flows.current.heldTable?.act).toBe(_ === 'KOT' ? 'kot' : 'hold');
    const lock = { id: 'lock-1', tableId: 'T1', terminalId: 'T1', orderId: 'order-1', lockedAt: '', expiresAt: '' };
    const refusedWrites = callsOf(goesOn).length;
    table.taken = true;
    let taken: Awaited<ReturnType<typeof flows.current.tableTakenOver>> | undefined;
    await act(async () => {
      taken = await flows.current.tableTakenOver('T1', lock);
    });
    expect(taken?.stored.map((l) => l.item.name)).toEqual(['Paneer Tikka']);
    expect(taken?.kept.map((l) => l.item.name)).toEqual(['Dal Makhani']);
    expect(flows.current.heldTable).toBeNull();
    expect(callsOf(goesOn).length).toBe(refusedWrites + 1);
    if (_ === 'KOT') {
      // The kept line goes to the order and the kitchen in one write; the stored line was sent before.
      const input = callsOf('send_to_kitchen').at(-1)?.args.input as { items: { itemId: string }[] };
      expect(input).toMatchObject({ orderId: 'order-1', order: null, orderItemIds: [] });
      expect(input.items.map((i) => i.itemId)).toEqual([dal.id]);
      expect([cart().tableNumber, cart().currentOrderId]).toEqual(['T1', 'order-1']);
      expect(cart().items.map((l) => [l.item.name, l.orderItemId])).toEqual([
        ['Paneer Tikka', 'line-1'],
        ['Dal Makhani', 'line-2'],
      ]);
    } else {
      // The kept line went on to the order with the act the take-over went on with.
      expect(callsOf('add_order_item').at(-1)?.args.input).toMatchObject({ itemId: dal.id });
    }
    expect(taken?.act).toBe(_ === 'KOT' ? 'kot' : 'hold');
  });

  it('answers a refused act after the take-over as refused, naming what it left undone, and toasts nothing of its own', async () => {
    const refusing = 'Cannot add "Dal Makhani": it is marked unavailable in the menu';
    const table = { taken: false, refusing };
    host = heldTableBackEnd(table, 'pending');
    const error = vi.spyOn(notify, 'error').mockImplementation(() => '');
    await tableOrderWithATypedLine();
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    table.taken = true;
    const lock = { id: 'lock-1', tableId: 'T1', terminalId: 'T1', orderId: 'order-1', lockedAt: '', expiresAt: '' };
    let taken: Awaited<ReturnType<typeof flows.current.tableTakenOver>> | undefined;
    await act(async () => {
      taken = await flows.current.tableTakenOver('T1', lock);
    });
    expect(taken?.act).toBe('kot');
    expect(taken?.refused).toMatchObject({ title: 'Failed to create KOT', description: refusing });
    expect(taken?.refused?.local).toBeUndefined();
    // Neither the holder's line the kitchen never had nor the cashier's went.
    expect(taken?.refused?.undone.map((l) => l.item.name)).toEqual(['Paneer Tikka', 'Dal Makhani']);
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it("goes on with the refused KOT for the order's stored lines the kitchen never had, with nothing typed", async () => {
    const table = { taken: false };
    host = heldTableBackEnd(table, 'pending');
    await loadOrderIntoCart({ id: 'order-1' } as Order);
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    expect(flows.current.heldTable).toMatchObject({ act: 'kot', unsent: [] });
    const refused = callsOf('send_to_kitchen').length;
    table.taken = true;
    const lock = { id: 'lock-1', tableId: 'T1', terminalId: 'T1', orderId: 'order-1', lockedAt: '', expiresAt: '' };
    await act(async () => {
      await flows.current.tableTakenOver('T1', lock);
    });
    expect(callsOf('send_to_kitchen')).toHaveLength(refused + 1);
    expect(callsOf('send_to_kitchen').at(-1)?.args.input).toMatchObject({ orderId: 'order-1', items: [], orderItemIds: ['line-1'] });
  });

  it('puts the till on a table with no order yet, with only the kept lines', async () => {
    cart().setOrderType('dine_in');
    cart().setTableNumber('T4');
    cart().addItem(dal, undefined, [], 2);
    const kept = cart().items;
    const lock = { id: 'lock-2', tableId: 'T4', terminalId: 'T1', orderId: null, lockedAt: '', expiresAt: '' };
    cart().clearCart();
    const taken = await openTakenOverTable('T4', lock, kept);
    expect([cart().orderType, cart().tableNumber, cart().currentOrderId]).toEqual(['dine_in', 'T4', undefined]);
    expect(cart().items.map((l) => [l.item.name, l.quantity, l.orderItemId])).toEqual([['Dal Makhani', 2, undefined]]);
    expect(taken.stored).toEqual([]);
  });

  it("keeps the cart for any other failure, which it reports in the store's words", async () => {
    const refusal = 'Table T3 already has an open order';
    host = installFakeBridge((cmd) => (cmd === 'send_to_kitchen' ? Promise.reject(refusal) : null));
    const error = vi.spyOn(notify, 'error').mockImplementation(() => '');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    cart().setOrderType('dine_in');
    cart().setTableNumber('T3');
    cart().addItem(dal);
    const flows = renderFlows();
    await act(() => flows.current.sendToKitchen());
    expect(cart().items.map((l) => [l.item.name, l.orderItemId])).toEqual([['Dal Makhani', undefined]]);
    expect(cart().kitchenSendAt).toBeUndefined();
    expect(flows.current.heldTable).toBeNull();
    expect(error).toHaveBeenCalledWith('Failed to create KOT', { description: refusal });
    error.mockRestore();
    logged.mockRestore();
  });
});
