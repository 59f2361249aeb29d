import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

import { aggregatorKeys, type AggregatorOrder, type AggregatorOrderAlert } from '@/features/aggregators/api';
import { AggregatorOrderCard, AggregatorOrdersPanel } from '@/features/aggregators/components/aggregator-orders-panel';
import { AggregatorPlatformCard } from '@/features/aggregators/components/aggregator-settings';
import { AcceptAggregatorOrderDialog, RejectAggregatorOrderDialog } from '@/features/aggregators/components/order-decision-dialogs';
import { RecordAggregatorOrderDialog } from '@/features/aggregators/components/record-aggregator-order-dialog';
import { UndeliveredNotices } from '@/features/aggregators/components/undelivered-notices';
import {
  useAcceptAggregatorOrder,
  useAggregatorOrders,
  usePendingAggregatorCount,
  useRejectAggregatorOrder,
  useSetOutletStatus,
  useUpdateAggregatorConfig,
} from '@/features/aggregators/hooks/aggregator-queries';
import { useNewOrderNotices } from '@/features/aggregators/hooks/order-notices';
import { EMPTY_RECORD_FORM, prepMinutes, recordMetadata, rejectionReason, shortNumber } from '@/features/aggregators/order-rules';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { AggregatorConfig, AggregatorEvent } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

function order(over: Partial<AggregatorOrder> = {}): AggregatorOrder {
  return {
    id: 'ao-1', orderId: 'o-1', platform: 'zomato', platformOrderId: 'ZMT-88412051', platformOrderNumber: 'Z-17', status: 'received',
    riderName: null, riderPhone: null, riderStatus: null, estimatedDeliveryTime: null, customerName: 'Asha Rao', customerPhone: '9876543210',
    deliveryAddress: '5 Park St', deliveryInstructions: null, platformCommission: 0, platformDiscount: 0, platformData: null,
    createdAt: new Date().toISOString(), updatedAt: new Date().toISOString(),
    ...over,
  };
}

const newClient = () => new QueryClient({ defaultOptions: { queries: { retry: false } } });
const withClient = (client: QueryClient) =>
  function Wrapper({ children }: { children: ReactNode }) {
    return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
  };
const renderWith = (ui: ReactNode, client = newClient()) => render(ui, { wrapper: withClient(client) });

let host: ReturnType<typeof installFakeBridge>;
let answer: (cmd: string, args: Record<string, unknown>) => unknown;
const callsOf = (cmd: string) => host.commandCalls().filter((c) => c.cmd === cmd).map((c) => c.args);

function signIn(permissions: string[] = ['screen:aggregators', 'settings:edit_restaurant']) {
  useAuthStore.setState({ token: 'a'.repeat(64), permissions, expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
}

// The select's list scrolls its chosen entry into view, which jsdom does not lay out.
beforeAll(() => {
  Element.prototype.scrollIntoView ??= () => undefined;
});

beforeEach(() => {
  Object.values(toast).forEach((f) => f.mockReset());
  answer = () => null;
  host = installFakeBridge((cmd, args) => answer(cmd, args));
  signIn();
});
afterEach(() => {
  cleanup();
  removeBridge();
  useAuthStore.setState({ token: null, permissions: [], expiresAt: null });
});

describe('aggregator query keys', () => {
  it('builds every key under "aggregator", leaving absent filters out of the orders key', () => {
    expect(aggregatorKeys.all).toEqual(['aggregator']);
    expect(aggregatorKeys.configs()).toEqual(['aggregator', 'configs']);
    expect(aggregatorKeys.orders()).toEqual(['aggregator', 'orders', {}]);
    expect(aggregatorKeys.orders('zomato', 'received')).toEqual(['aggregator', 'orders', { platform: 'zomato', status: 'received' }]);
    expect(Object.keys(aggregatorKeys.orders(undefined, 'received')[2])).toEqual(['status']);
    expect(aggregatorKeys.outletStatus()).toEqual(['aggregator', 'outletStatus', 'all']);
    expect(aggregatorKeys.outletStatus('swiggy')).toEqual(['aggregator', 'outletStatus', 'swiggy']);
    expect(aggregatorKeys.itemMappings()).toEqual(['aggregator', 'itemMappings', 'all']);
  });

  it('shares one cache entry between lists that differ only in their limit', async () => {
    answer = (cmd) => (cmd === 'get_aggregator_orders' ? [order()] : null);
    const client = newClient();
    const { result } = renderHook(() => ({ panel: useAggregatorOrders(undefined, 'received', 50), count: usePendingAggregatorCount() }), { wrapper: withClient(client) });
    await waitFor(() => expect(result.current.count).toBe(1));
    expect(client.getQueryCache().findAll({ queryKey: ['aggregator', 'orders'] })).toHaveLength(1);
  });

  it('counts 0 pending orders while nothing is loaded, and asks only for received ones without a limit', async () => {
    answer = () => new Promise(() => undefined);
    const { result } = renderHook(() => usePendingAggregatorCount(), { wrapper: withClient(newClient()) });
    expect(result.current).toBe(0);
    await waitFor(() => expect(callsOf('get_aggregator_orders')).toHaveLength(1));
    expect(callsOf('get_aggregator_orders')[0]).toEqual({ token: 'a'.repeat(64), platform: null, status: 'received', limit: null });
  });
});

describe('aggregator changes mark their data stale', () => {
  const cached = {
    configs: aggregatorKeys.configs(),
    outletAll: aggregatorKeys.outletStatus(),
    allOrders: aggregatorKeys.orders(),
    zomatoOrders: aggregatorKeys.orders('zomato'),
    pending: aggregatorKeys.orders(undefined, 'received'),
  };

  function seeded() {
    const client = newClient();
    for (const key of Object.values(cached)) client.setQueryData([...key], []);
    return client;
  }
  const stale = (client: QueryClient) =>
    Object.entries(cached)
      .filter(([, key]) => client.getQueryState([...key])?.isInvalidated)
      .map(([name]) => name);

  type Change = { mutateAsync: (variables: never) => Promise<unknown> };
  it.each<[string, () => Change, unknown, string[]]>([
    ['saving a configuration', () => useUpdateAggregatorConfig(), { platform: 'zomato', input: {} }, ['configs', 'outletAll']],
    ['changing an outlet status', () => useSetOutletStatus(), { platform: 'zomato', status: 'busy' }, ['configs', 'outletAll']],
    ['accepting an order', () => useAcceptAggregatorOrder(), { aggregatorOrderId: 'ao-1', prepTimeMinutes: 20 }, ['allOrders', 'zomatoOrders', 'pending']],
    ['rejecting an order', () => useRejectAggregatorOrder(), { platform: 'zomato', platformOrderId: 'Z', reason: 'x', posOrderId: 'o-1' }, ['allOrders', 'zomatoOrders', 'pending']],
  ])('%s marks exactly its lists stale, filtered ones included', async (_, hook, variables, expected) => {
    const client = seeded();
    const { result } = renderHook(hook, { wrapper: withClient(client) });
    await act(() => result.current.mutateAsync(variables as never));
    expect(stale(client).sort()).toEqual([...expected].sort());
  });

  it('marks nothing stale when the command fails, and hands on its text', async () => {
    answer = () => Promise.reject('Order cannot be accepted - current status is \'accepted\'');
    const client = seeded();
    const { result } = renderHook(() => useAcceptAggregatorOrder(), { wrapper: withClient(client) });
    await expect(act(() => result.current.mutateAsync({ aggregatorOrderId: 'ao-1', prepTimeMinutes: 20 }))).rejects.toBe(
      "Order cannot be accepted - current status is 'accepted'",
    );
    expect(stale(client)).toEqual([]);
  });
});

describe('platform order rules', () => {
  it.each([
    ['its platform number', 'Z-17', 'ZMT-88412051', 'Z-17'],
    ['the id\'s first 8 characters without a number', null, 'ZMT-88412051', 'ZMT-8841'],
    ['the id\'s first 8 characters for an empty number', '', 'SWG-123456789', 'SWG-1234'],
    ['a short id whole', null, 'S-9', 'S-9'],
  ])('shows %s', (_, platformOrderNumber, platformOrderId, shown) => {
    expect(shortNumber({ platformOrderNumber, platformOrderId })).toBe(shown);
  });

  it.each([
    ['a chosen button', false, '', 45, 45],
    ['typed minutes', true, '25', 20, 25],
    ['typed 0', true, '0', 20, null],
    ['an empty custom field', true, '', 20, null],
    ['typed letters', true, 'abc', 20, null],
  ])('reads the preparation time from %s', (_, custom, typed, chosen, minutes) => {
    expect(prepMinutes(custom, typed, chosen)).toBe(minutes);
  });

  it.each([
    ['a label for a listed reason', 'restaurant_busy', '', { reason: 'Restaurant too busy' }],
    ['the trimmed text for Other', 'other', '  Out of gas  ', { reason: 'Out of gas' }],
    ['a refusal for Other with blanks', 'other', '   ', { problem: 'Please provide a reason for rejection' }],
    ['a refusal without a reason', '', 'ignored', { problem: 'Please select a rejection reason' }],
  ])('gives %s', (_, value, text, outcome) => {
    expect(rejectionReason(value, text)).toEqual(outcome);
  });
});

describe("the record dialog's metadata", () => {
  const filled = { ...EMPTY_RECORD_FORM, platform: 'zomato' as const, platformOrderId: ' ZM-88 ', platformOrderNumber: ' 4411 ' };

  it('holds the required fields trimmed and leaves every blank one out', () => {
    expect(recordMetadata({ ...filled, customerName: '   ', customerPhone: '', deliveryAddress: ' ', deliveryInstructions: '' })).toEqual({
      platform: 'zomato', platformOrderId: 'ZM-88', platformOrderNumber: '4411', paymentMode: 'prepaid', orderType: 'delivery',
    });
    expect(recordMetadata({ ...filled, customerName: ' Asha ', customerPhone: ' 98-76 ', deliveryAddress: ' 5 Park St ', deliveryInstructions: ' Gate 2 ' })).toMatchObject({
      customerName: 'Asha', customerPhone: '98-76', deliveryAddress: '5 Park St', deliveryInstructions: 'Gate 2',
    });
  });

  it.each([
    ['12.5', 12.5],
    ['0', undefined],
    ['-5', undefined],
    ['abc', undefined],
    ['', undefined],
  ])('keeps a platform discount of "%s" only above 0', (typed, kept) => {
    expect(recordMetadata({ ...filled, platformDiscount: typed })?.platformDiscount).toBe(kept);
  });

  it.each([
    ['no platform', { platform: null }],
    ['a blank order id', { platformOrderId: '   ' }],
    ['a blank order number', { platformOrderNumber: ' ' }],
  ])('cannot start with %s', (_, change) => {
    expect(recordMetadata({ ...filled, ...change })).toBeNull();
  });

  it('starts only once platform, id and number are given, keeps an address typed before switching to takeaway, and clears itself', () => {
    const started = vi.fn();
    renderWith(<RecordAggregatorOrderDialog open onClose={() => undefined} onStartAggregatorOrder={started} />);
    const start = screen.getByRole('button', { name: 'Start Order' }) as HTMLButtonElement;
    fireEvent.click(screen.getByRole('button', { name: 'Swiggy' }));
    fireEvent.change(screen.getByLabelText(/Platform Order ID/), { target: { value: 'SW-1' } });
    expect(start.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText(/Platform Order Number/), { target: { value: '77' } });
    expect(start.disabled).toBe(false);
    fireEvent.change(screen.getByLabelText('Delivery Address'), { target: { value: '5 Park St' } });
    fireEvent.click(screen.getByRole('button', { name: 'Takeaway' }));
    fireEvent.click(screen.getByRole('button', { name: 'COD' }));
    expect(screen.queryByLabelText('Delivery Address')).toBeNull();
    fireEvent.click(start);
    expect(started).toHaveBeenCalledWith({
      platform: 'swiggy', platformOrderId: 'SW-1', platformOrderNumber: '77', paymentMode: 'cod', orderType: 'takeaway', deliveryAddress: '5 Park St',
    });
    expect((screen.getByLabelText(/Platform Order ID/) as HTMLInputElement).value).toBe('');
    expect((screen.getByRole('button', { name: 'Start Order' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the orders panel and its cards', () => {
  it('offers Accept and Reject only on a received order, and names an unnumbered one by its id', () => {
    renderWith(
      <ul>
        <AggregatorOrderCard order={order({ id: 'a', status: 'accepted', platformOrderNumber: '', platformOrderId: 'SWG-123456789', platform: 'swiggy' })} onAccept={() => undefined} onReject={() => undefined} />
        <AggregatorOrderCard order={order({ id: 'b' })} onAccept={() => undefined} onReject={() => undefined} />
      </ul>,
    );
    const [accepted, received] = screen.getAllByTestId('aggregator-order-card');
    expect(within(accepted).getByText('#SWG-1234')).toBeTruthy();
    expect(within(accepted).getByText('Accepted')).toBeTruthy();
    expect(within(accepted).queryByRole('button')).toBeNull();
    expect(within(received).getByRole('button', { name: 'Accept' })).toBeTruthy();
    expect(within(received).getByRole('button', { name: 'Reject' })).toBeTruthy();
  });

  it('counts tabs over the loaded list and has no UrbanPiper tab', async () => {
    answer = (cmd, args) => {
      if (cmd !== 'get_aggregator_orders') return null;
      const all = [order({ id: 'z1' }), order({ id: 's1', platform: 'swiggy' }), order({ id: 's2', platform: 'swiggy' }), order({ id: 'u1', platform: 'urbanpiper' })];
      return all.filter((o) => !args.platform || o.platform === args.platform);
    };
    renderWith(<AggregatorOrdersPanel open onClose={() => undefined} onStartAggregatorOrder={() => undefined} />);
    await screen.findAllByTestId('aggregator-order-card');
    expect(screen.getByTestId('tab-count-all').textContent).toBe('4');
    expect(screen.getByTestId('tab-count-zomato').textContent).toBe('1');
    expect(screen.queryByRole('tab', { name: /UrbanPiper/ })).toBeNull();
    fireEvent.click(screen.getByRole('tab', { name: /Swiggy/ }));
    await waitFor(() => expect(screen.getAllByTestId('aggregator-order-card')).toHaveLength(2));
    expect(screen.getByTestId('tab-count-all').textContent).toBe('2');
    expect(screen.queryByTestId('tab-count-zomato')).toBeNull();
    expect(callsOf('get_aggregator_orders').at(-1)).toMatchObject({ platform: 'swiggy', status: null, limit: 50 });
  });

  it('marks an order with what failed on it and mends it from the card', async () => {
    const alert = (over: Partial<AggregatorOrderAlert>): AggregatorOrderAlert => ({
      aggregatorOrderId: 'ao-1', orderId: 'o-1', kind: 'notice', eventId: null, eventType: null, eventStatus: null, attempts: 0, errorMessage: null, itemsNotInKitchen: 0,
      ...over,
    });
    answer = (cmd) => {
      if (cmd === 'get_aggregator_orders') return [order({ status: 'accepted' }), order({ id: 'ao-2', platformOrderNumber: 'Z-18', status: 'accepted' })];
      if (cmd === 'get_aggregator_order_alerts') {
        return [
          alert({ eventId: 7, eventType: 'order_accepted', eventStatus: 'expired', attempts: 1, errorMessage: 'Authentication failed: bad key' }),
          alert({ eventId: 9, eventType: 'order_ready', eventStatus: 'pending', attempts: 2, errorMessage: 'Network error: down' }),
          alert({ kind: 'kitchen', itemsNotInKitchen: 2 }),
        ];
      }
      if (cmd === 'retry_aggregator_event') return 12;
      return null;
    };
    renderWith(<AggregatorOrdersPanel open onClose={() => undefined} onStartAggregatorOrder={() => undefined} />);
    const card = await screen.findByRole('listitem', { name: 'Zomato #Z-17' });
    await within(card).findByText('2 items not sent to the kitchen');
    expect(within(card).getByText('Acceptance to Zomato not delivered: Authentication failed: bad key')).toBeTruthy();
    expect(within(card).getByText('Ready notice to Zomato failed 2 times, retrying: Network error: down')).toBeTruthy();
    expect(within(screen.getByRole('listitem', { name: 'Zomato #Z-18' })).queryAllByTestId('aggregator-order-alert')).toHaveLength(0);

    fireEvent.click(within(card).getByRole('button', { name: 'Send Again' }));
    await waitFor(() => expect(callsOf('retry_aggregator_event')).toEqual([expect.objectContaining({ eventId: 7 })]));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith('Notice queued again', expect.anything()));
    fireEvent.click(within(card).getByRole('button', { name: 'Send to Kitchen' }));
    await waitFor(() => expect(callsOf('send_aggregator_order_to_kitchen')).toEqual([expect.objectContaining({ posOrderId: 'o-1' })]));
    expect(within(card).getAllByRole('button')).toHaveLength(2);
  });

  it('shows an order the platform cancelled with its acceptance not sent, and a notice that waits with why', async () => {
    const alert = (over: Partial<AggregatorOrderAlert>): AggregatorOrderAlert => ({
      aggregatorOrderId: 'ao-1', orderId: 'o-1', kind: 'notice', eventId: 3, eventType: 'order_accepted', eventStatus: 'expired', attempts: 1, errorMessage: 'Not sent: the platform cancelled the order', itemsNotInKitchen: 0,
      ...over,
    });
    answer = (cmd) => {
      if (cmd === 'get_aggregator_orders') return [order({ status: 'cancelled' }), order({ id: 'ao-2', platformOrderNumber: 'Z-18', status: 'accepted' })];
      if (cmd === 'get_aggregator_order_alerts') {
        return [alert({}), alert({ aggregatorOrderId: 'ao-2', eventId: 4, eventType: 'order_ready', eventStatus: 'pending', attempts: 0, errorMessage: 'Platform is disabled: zomato' })];
      }
      return null;
    };
    renderWith(<AggregatorOrdersPanel open onClose={() => undefined} onStartAggregatorOrder={() => undefined} />);
    const cancelled = await screen.findByRole('listitem', { name: 'Zomato #Z-17' });
    await within(cancelled).findByText('Acceptance not sent: Zomato cancelled the order');
    expect(within(cancelled).getByText('Cancelled')).toBeTruthy();
    expect(within(cancelled).queryByRole('button', { name: 'Send Again' })).toBeNull();
    const waiting = screen.getByRole('listitem', { name: 'Zomato #Z-18' });
    expect(within(waiting).getByText('Ready notice to Zomato not sent yet: Platform is disabled: zomato')).toBeTruthy();
    expect(within(waiting).queryByRole('button', { name: 'Send Again' })).toBeNull();
  });

  it('closes itself at once for a user without the aggregator screen', () => {
    signIn([]);
    const closed = vi.fn();
    renderWith(<AggregatorOrdersPanel open onClose={closed} onStartAggregatorOrder={() => undefined} />);
    expect(closed).toHaveBeenCalled();
    expect(screen.queryByText('Aggregator Orders')).toBeNull();
  });
});

describe('accepting and rejecting', () => {
  it('sends typed minutes, refuses 0 without sending, and a button after typing wins', async () => {
    const closed = vi.fn();
    renderWith(<AcceptAggregatorOrderDialog open onClose={closed} order={order()} />);
    expect(screen.getByText('Accept order from Zomato (#Z-17)')).toBeTruthy();
    const custom = screen.getByPlaceholderText('Custom time');
    fireEvent.change(custom, { target: { value: '0' } });
    fireEvent.click(screen.getByRole('button', { name: 'Accept Order' }));
    expect(toast.error).toHaveBeenCalledWith('Please enter a valid prep time', expect.anything());
    expect(callsOf('accept_aggregator_order')).toEqual([]);

    fireEvent.change(custom, { target: { value: '25' } });
    expect(screen.getByText('25 minutes')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '45 min' }));
    expect((custom as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Accept Order' }));
    await waitFor(() => expect(closed).toHaveBeenCalled());
    expect(callsOf('accept_aggregator_order')).toEqual([{ token: 'a'.repeat(64), aggregatorOrderId: 'ao-1', prepTimeMinutes: 45 }]);
    expect(toast.success).toHaveBeenCalledWith('Order accepted with 45 minute prep time', expect.anything());
  });

  it('stays open with the back end\'s text when the acceptance is refused', async () => {
    answer = (cmd) => (cmd === 'accept_aggregator_order' ? Promise.reject("Order cannot be accepted - current status is 'accepted'") : null);
    const closed = vi.fn();
    renderWith(<AcceptAggregatorOrderDialog open onClose={closed} order={order()} />);
    fireEvent.click(screen.getByRole('button', { name: 'Accept Order' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to accept order: Order cannot be accepted - current status is 'accepted'", expect.anything()));
    expect(closed).not.toHaveBeenCalled();
  });

  it('sends the typed reason for Other, trimmed, with the order\'s platform, id and POS order', async () => {
    const closed = vi.fn();
    renderWith(<RejectAggregatorOrderDialog open onClose={closed} order={order()} />);
    expect((screen.getByRole('button', { name: 'Reject Order' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('combobox', { name: 'Rejection Reason' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Other' }));
    const text = screen.getByPlaceholderText('Enter the reason for rejecting this order...');
    fireEvent.change(text, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reject Order' }));
    expect(toast.error).toHaveBeenCalledWith('Please provide a reason for rejection', expect.anything());
    expect(callsOf('queue_order_rejected_event')).toEqual([]);
    fireEvent.change(text, { target: { value: ' Gas is out ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reject Order' }));
    await waitFor(() => expect(closed).toHaveBeenCalled());
    expect(callsOf('queue_order_rejected_event')).toEqual([{ token: 'a'.repeat(64), platform: 'zomato', platformOrderId: 'ZMT-88412051', reason: 'Gas is out', posOrderId: 'o-1' }]);
    expect(toast.success).toHaveBeenCalledWith('Order rejected successfully', expect.anything());
  });
});

describe("a platform's settings card", () => {
  const stored: AggregatorConfig = {
    id: 'c1', platform: 'zomato', enabled: true, restaurantId: 'R-9', autoAccept: false, autoAcceptDelaySeconds: 30, outletStatus: 'busy',
    createdAt: '2026-03-01T10:00:00+05:30', updatedAt: '2026-03-01T10:00:00+05:30', keysUnreadable: false,
  };

  it('saves only the texts typed, a blank delay as null, then empties the credential fields', async () => {
    answer = (cmd) => (cmd === 'update_aggregator_config' ? stored : null);
    const saved = vi.fn();
    renderWith(<AggregatorPlatformCard platform="zomato" config={stored} onSave={saved} />);
    fireEvent.click(screen.getByRole('button', { name: /Zomato/ }));
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: 'key-1' } });
    fireEvent.click(screen.getByRole('switch', { name: 'Auto-Accept Orders' }));
    fireEvent.change(screen.getByLabelText('Delay (seconds)'), { target: { value: '' } });
    fireEvent.click(save);
    await waitFor(() => expect(saved).toHaveBeenCalled());
    expect(callsOf('update_aggregator_config')).toEqual([
      { token: 'a'.repeat(64), platform: 'zomato', input: { enabled: true, apiKey: 'key-1', restaurantId: 'R-9', autoAccept: true, autoAcceptDelaySeconds: null } },
    ]);
    expect(toast.success).toHaveBeenCalledWith('Zomato settings saved', expect.anything());
    expect((screen.getByLabelText('API Key') as HTMLInputElement).value).toBe('');
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('says keys saved on another machine cannot be read here, in place of "Active", and asks for them again', () => {
    renderWith(<AggregatorPlatformCard platform="zomato" config={{ ...stored, keysUnreadable: true }} />);
    const header = screen.getByRole('button', { name: /Zomato/ });
    expect(within(header).getByText('Keys cannot be read here')).toBeTruthy();
    expect(within(header).queryByText('Active')).toBeNull();
    fireEvent.click(header);
    expect(screen.getByRole('alert').textContent).toContain('The saved Zomato keys cannot be read on this machine');
  });

  it('names the secret "Username" for UrbanPiper and keeps the outlet status locked until the integration is switched on', () => {
    renderWith(<AggregatorPlatformCard platform="urbanpiper" />);
    fireEvent.click(screen.getByRole('button', { name: /UrbanPiper/ }));
    expect(screen.getByPlaceholderText('Enter username')).toBeTruthy();
    const outlet = screen.getByRole('combobox', { name: 'Outlet Status' }) as HTMLButtonElement;
    expect(outlet.disabled).toBe(true);
    expect(outlet.textContent).toContain('Open');
    fireEvent.click(screen.getByRole('switch', { name: 'Enable Integration' }));
    expect((screen.getByRole('combobox', { name: 'Outlet Status' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps the previous outlet status when the change is refused', async () => {
    answer = (cmd) => (cmd === 'set_aggregator_outlet_status' ? Promise.reject('Platform not configured: zomato') : null);
    renderWith(<AggregatorPlatformCard platform="zomato" config={stored} />);
    fireEvent.click(screen.getByRole('button', { name: /Zomato/ }));
    fireEvent.click(screen.getByRole('combobox', { name: 'Outlet Status' }));
    fireEvent.click(await screen.findByRole('option', { name: 'Closed' }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith('Failed to update status: Platform not configured: zomato', expect.anything()));
    expect(callsOf('set_aggregator_outlet_status')).toEqual([{ token: 'a'.repeat(64), platform: 'zomato', status: 'closed' }]);
    expect(screen.getByRole('combobox', { name: 'Outlet Status' }).textContent).toContain('Busy');
  });
});

describe('the messages the platforms never got', () => {
  const notice = (over: Partial<AggregatorEvent>): AggregatorEvent => ({
    id: 1, platform: 'zomato', eventType: 'order_accepted', payload: '{"platformOrderId":"ZO-9","posOrderId":"o"}', status: 'pending', attempts: 0, maxAttempts: 5,
    lastAttempt: null, errorMessage: null, createdAt: '2026-03-12T10:00:00+00:00',
    ...over,
  });

  it('lists each with its reason and offers Send Again only where sending again can help', async () => {
    answer = (cmd) => {
      if (cmd === 'get_undelivered_aggregator_events') {
        return [
          notice({ id: 5, errorMessage: 'Encryption error: Failed to decrypt API key: Decryption failed: authentication failed' }),
          notice({ id: 4, eventType: 'outlet_status_changed', payload: '{"status":"busy","reason":null}', status: 'expired', attempts: 5, errorMessage: 'Max retries (5) exceeded' }),
          notice({ id: 3, platform: 'swiggy', eventType: 'order_ready', status: 'expired', errorMessage: 'Not sent: the platform cancelled the order' }),
        ];
      }
      if (cmd === 'retry_aggregator_event') return 6;
      return null;
    };
    renderWith(<UndeliveredNotices />);
    const list = await screen.findByRole('region', { name: 'Messages not delivered' });
    const items = within(list).getAllByTestId('undelivered-notice');
    expect(items.map((i) => i.textContent)).toEqual([
      'Acceptance to Zomato not sent yet: Encryption error: Failed to decrypt API key: Decryption failed: authentication failedOrder ZO-9',
      'Outlet status to Zomato not delivered: Max retries (5) exceededSend Again',
      'Ready notice not sent: Swiggy cancelled the orderOrder ZO-9',
    ]);
    fireEvent.click(within(items[1]).getByRole('button', { name: 'Send Again' }));
    await waitFor(() => expect(callsOf('retry_aggregator_event')).toEqual([expect.objectContaining({ eventId: 4 })]));
  });

  it('shows nothing while every message got through', async () => {
    answer = (cmd) => (cmd === 'get_undelivered_aggregator_events' ? [] : null);
    renderWith(<UndeliveredNotices />);
    await waitFor(() => expect(callsOf('get_undelivered_aggregator_events')).toHaveLength(1));
    expect(screen.queryByRole('region', { name: 'Messages not delivered' })).toBeNull();
  });
});

describe('new platform orders at the till', () => {
  const flush = async () => {
    for (let i = 0; i < 20; i += 1) await new Promise((r) => setTimeout(r, 0));
  };
  const notice = { platform: 'swiggy', platformOrderId: 'SWG-1', platformOrderNumber: null, posOrderId: 'o-9', posOrderNumber: 'T1-0042', totalAmount: 540, itemCount: 3, hasUnmappedItems: false, autoAccepted: false };
  let played: string[];

  beforeEach(() => {
    played = [];
    vi.stubGlobal(
      'Audio',
      class {
        volume = 1;
        constructor(public src: string) {}
        play() {
          played.push(`${this.src}@${this.volume}`);
          return Promise.resolve();
        }
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  function listen(onView = vi.fn()) {
    const client = newClient();
    client.setQueryData([...aggregatorKeys.orders('zomato')], []);
    client.setQueryData([...aggregatorKeys.configs()], []);
    renderHook(() => useNewOrderNotices(onView), { wrapper: withClient(client) });
    return { client, onView };
  }

  it('marks every order list stale, sounds the alert and offers "View" with the POS number where the platform gave none', async () => {
    const { client, onView } = listen();
    await flush();
    host.push('aggregator-order-received', notice);
    await flush();
    expect(client.getQueryState([...aggregatorKeys.orders('zomato')])?.isInvalidated).toBe(true);
    expect(client.getQueryState([...aggregatorKeys.configs()])?.isInvalidated).toBe(false);
    expect(played).toEqual(['/sounds/new-kot-alert.wav@0.8']);
    const [title, options] = toast.info.mock.calls[0];
    expect(title).toBe('New Swiggy Order');
    expect(options).toMatchObject({ description: expect.stringMatching(/^#T1-0042 - 3 items - .*540/), duration: 10_000 });
    options.action.onClick();
    expect(onView).toHaveBeenCalled();
  });

  it('says which notice a platform never got and which order the kitchen never got, each with "View"', async () => {
    const { client, onView } = listen();
    client.setQueryData([...aggregatorKeys.alerts()], []);
    await flush();
    host.push('aggregator-event-failed', { eventId: 4, platform: 'swiggy', eventType: 'order_accepted', errorMessage: 'Max retries (3) exceeded', attempts: 3 });
    host.push('aggregator-kot-creation-failed', { posOrderId: 'o-9', error: 'Internal error: Failed to create KOT: no station' });
    await flush();
    expect(client.getQueryState([...aggregatorKeys.alerts()])?.isInvalidated).toBe(true);
    expect(played).toEqual([]);
    const [[noticeTitle, noticeOptions], [kitchenTitle, kitchenOptions]] = toast.error.mock.calls;
    expect(noticeTitle).toBe('Acceptance to Swiggy not delivered');
    expect(noticeOptions.description).toBe('Max retries (3) exceeded');
    expect(kitchenTitle).toBe('Platform order not sent to the kitchen');
    expect(kitchenOptions.description).toBe('Internal error: Failed to create KOT: no station');
    kitchenOptions.action.onClick();
    expect(onView).toHaveBeenCalled();
  });

  it('offers no "View" for an order accepted on its own, and stays quiet for a user who turned the sound off', async () => {
    useAuthStore.setState({ user: { id: 'u1', username: 'c', displayName: 'C', role: 'cashier', hasPin: true, alertSoundEnabled: false } as never });
    listen();
    await flush();
    host.push('aggregator-order-received', { ...notice, platform: 'zomato', platformOrderNumber: 'Z-8', autoAccepted: true });
    await flush();
    expect(played).toEqual([]);
    const [title, options] = toast.info.mock.calls[0];
    expect(title).toBe('New Zomato Order');
    expect(options.description).toMatch(/^#Z-8 - /);
    expect(options.action).toBeUndefined();
    useAuthStore.setState({ user: null });
  });
});
