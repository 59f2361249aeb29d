// Where the purchase-order detail dialog puts the focus, and when: the moments are what a
// cashier's next key press depends on, so they are stepped through with fake timers.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn(), loading: vi.fn(), dismiss: vi.fn() }));
vi.mock('sonner', () => ({ toast, Toaster: () => null }));

import { PurchaseOrdersTab, type StockLookups } from '@/features/purchasing/components/purchase-orders-tab';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { PurchaseOrderDetail } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const order = (status: string): PurchaseOrderDetail => ({
  id: 'po_1',
  poNumber: 'PO-000007',
  supplierId: 'sup_1',
  supplierName: 'Fresh Farms',
  status,
  orderDate: '2026-06-01 00:00:00',
  expectedDate: null,
  receivedDate: null,
  subtotal: 0,
  taxAmount: 0,
  discountAmount: 0,
  total: 0,
  notes: null,
  createdBy: null,
  terminalId: null,
  createdAt: '2026-06-01 00:00:00',
  updatedAt: '2026-06-01 00:00:00',
  totalOrdered: 0,
  totalReceived: 0,
  shortageAmount: 0,
  lineUnit: null,
  lineCount: 0,
  linesReceived: 0,
  items: [],
});

const stock: StockLookups = { stockItems: [{ id: 'si_onion', name: 'Onions', unit: 'kg' }], locations: [], units: ['kg'] };

/** No control of the dialog has the focus (the frame itself may hold it, as the trap keeps it inside). */
const noControlFocused = (dialog: HTMLElement) => expect(document.activeElement === document.body || document.activeElement === dialog).toBe(true);

/** Lets the fake host's answers and React's work run, the clock moved by `ms`. */
const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

async function openOrder(status: string) {
  installFakeBridge((cmd) => {
    if (cmd === 'get_purchase_orders') return [order(status)];
    if (cmd === 'get_purchase_order') return order(status);
    if (cmd === 'is_primary') return true;
    if (cmd === 'get_suppliers') return [];
    return null;
  });
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <PurchaseOrdersTab stock={stock} />
    </QueryClientProvider>,
  );
  await pass(0);
  fireEvent.click(await vi.waitFor(() => screen.getByText('PO-000007')));
  // The detail's answer arrives; from here the dialog counts its moments.
  await pass(0);
  return screen.getByRole('dialog', { name: 'Purchase Order: PO-000007' });
}

beforeEach(() => {
  vi.useFakeTimers();
  useAuthStore.setState({ token: 't'.repeat(64), isInitialized: true });
});
afterEach(() => {
  cleanup();
  removeBridge();
  vi.useRealTimers();
});

describe('purchase order detail focus', () => {
  it('gives a draft\'s "Add Item" the focus 300 ms after it opens, no control having it before', async () => {
    const dialog = await openOrder('draft');
    const addItem = screen.getByRole('button', { name: 'Add Item' });
    noControlFocused(dialog);
    await pass(290);
    expect(document.activeElement).not.toBe(addItem);
    await pass(10);
    expect(document.activeElement).toBe(addItem);
  });

  it('leaves the focus to a line form opened before that, which focuses its stock item after 50 ms', async () => {
    await openOrder('draft');
    await pass(100);
    fireEvent.click(screen.getByRole('button', { name: 'Add Item' }));
    const itemField = screen.getByLabelText('Stock Item');
    await pass(40);
    expect(document.activeElement).not.toBe(itemField);
    await pass(10);
    expect(document.activeElement).toBe(itemField);
    // The draft's own moment passes without taking the focus back.
    await pass(500);
    expect(document.activeElement).toBe(itemField);

    fireEvent.change(itemField, { target: { value: 'si_onion' } });
    const quantity = screen.getByLabelText('Quantity');
    await pass(40);
    expect(document.activeElement).toBe(itemField);
    await pass(10);
    expect(document.activeElement).toBe(quantity);
  });

  it('leaves the focus where the person put it before a moment ran out', async () => {
    await openOrder('draft');
    await pass(400);
    fireEvent.click(screen.getByRole('button', { name: 'Add Item' }));
    const itemField = screen.getByLabelText('Stock Item');
    await pass(50);
    expect(document.activeElement).toBe(itemField);
    fireEvent.change(itemField, { target: { value: 'si_onion' } });
    // Straight on to the cost, before the quantity's moment: typing there stays there.
    const cost = screen.getByLabelText(/Unit Cost/);
    cost.focus();
    await pass(100);
    expect(document.activeElement).toBe(cost);
  });

  it('moves no focus on an order that takes no lines', async () => {
    const dialog = await openOrder('submitted');
    await pass(1000);
    expect(screen.queryByRole('button', { name: 'Add Item' })).toBeNull();
    noControlFocused(dialog);
  });
});
