// A refusal that names the take-over offers it where it is shown, with one manager-PIN field,
// and goes on with the refused act once the table is this till's: in any dialog, and in the
// payment, which pays only while the bill is the one the cashier was about to pay.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CancelItemDialog } from '@/features/billing/cancel-item-dialog';
import { PaymentDialog } from '@/features/billing/payment-dialog';
import { TillPartsProvider, type TillParts } from '@/features/billing/till-parts';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { PaymentSummary } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { installFakeBridge, removeBridge } from './fake-bridge';

const HELD = "T3 is open on Waiter 1's handheld: ask them to close it, or take it over with the manager PIN";
const PIN = '2468';
const lock = { id: 'lock-1', tableId: 'T3', terminalId: 'T1', orderId: 'o1', lockedAt: '', expiresAt: '' };

/** take_over_table as the back end answers it: the restaurant's PIN takes the table, any other is refused. */
function takeOver(args: Record<string, unknown>) {
  return args.managerPin === PIN ? lock : Promise.reject('Invalid manager PIN');
}

function wrap(children: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}

beforeEach(() => {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
});
afterEach(() => {
  cleanup();
  removeBridge();
  useAuthStore.setState({ token: null, expiresAt: null });
});

describe('a refusal in a dialog', () => {
  it('tells any other failure as it is, with nothing to take over', () => {
    installFakeBridge();
    render(wrap(<RefusalOrTakeOver error="Order is payment-locked" act="Pay" onTakenOver={() => undefined} />));
    expect(screen.getByRole('alert').textContent).toBe('Order is payment-locked');
    expect(screen.queryByLabelText('Manager PIN *')).toBeNull();
    expect(screen.queryByRole('button', { name: /Take Over/ })).toBeNull();
  });

  it('offers the take-over with the manager PIN, refuses a wrong PIN in place, and goes on once the table is taken', async () => {
    const host = installFakeBridge((cmd, args) => (cmd === 'take_over_table' ? takeOver(args) : null));
    const goOn = vi.fn();
    render(wrap(<RefusalOrTakeOver error={HELD} act="Cancel Item" onTakenOver={goOn} />));
    const offer = screen.getByTestId('take-over-offer');
    expect(within(offer).getByRole('alert').textContent).toBe(HELD);
    const button = within(offer).getByRole('button', { name: 'Take Over and Cancel Item' });
    expect(button).toHaveProperty('disabled', true);

    fireEvent.change(within(offer).getByLabelText('Manager PIN *'), { target: { value: '9999' } });
    fireEvent.click(button);
    await within(offer).findByText('Invalid manager PIN');
    expect(goOn).not.toHaveBeenCalled();

    fireEvent.change(within(offer).getByLabelText('Manager PIN *'), { target: { value: PIN } });
    fireEvent.click(button);
    await waitFor(() => expect(goOn).toHaveBeenCalledWith(lock));
    expect(host.commandCalls().filter((c) => c.cmd === 'take_over_table').map((c) => [c.args.tableId, c.args.managerPin])).toEqual([
      ['T3', '9999'],
      ['T3', PIN],
    ]);
    // Taken for the act, so that the act's own refusal gives the waiter the table back.
    expect(host.commandCalls().find((c) => c.cmd === 'take_over_table')?.args).toMatchObject({ act: 'Cancel Item', otherTableIds: null });
  });

  it('takes every table a move names held elsewhere under the one PIN, and goes on once', async () => {
    const both =
      "T3 is open on Waiter 1's handheld; T4 is open on Waiter 2's handheld: ask them to close them, or take them over with the manager PIN";
    const host = installFakeBridge((cmd, args) => (cmd === 'take_over_table' ? takeOver(args) : null));
    const goOn = vi.fn();
    render(wrap(<RefusalOrTakeOver error={both} act="Merge Tables" onTakenOver={goOn} />));
    const offer = screen.getByTestId('take-over-offer');
    expect(within(offer).getByRole('alert').textContent).toBe(both);
    within(offer).getByText('The manager PIN takes over T3 and T4 together.');
    fireEvent.change(within(offer).getByLabelText('Manager PIN *'), { target: { value: PIN } });
    fireEvent.click(within(offer).getByRole('button', { name: 'Take Over and Merge Tables' }));
    await waitFor(() => expect(goOn).toHaveBeenCalledTimes(1));
    expect(host.commandCalls().filter((c) => c.cmd === 'take_over_table').map((c) => c.args)).toEqual([
      expect.objectContaining({ tableId: 'T3', otherTableIds: ['T4'], managerPin: PIN, act: 'Merge Tables' }),
    ]);
  });

  it("takes the table over with the PIN the dialog already asks for, never a second field", async () => {
    const host = installFakeBridge((cmd, args) => (cmd === 'take_over_table' ? takeOver(args) : null));
    const goOn = vi.fn();
    const { rerender } = render(wrap(<RefusalOrTakeOver error={HELD} act="Cancel KOT" pin="" onTakenOver={goOn} />));
    expect(screen.queryByLabelText('Manager PIN *')).toBeNull();
    expect(screen.getByRole('button', { name: 'Take Over and Cancel KOT' })).toHaveProperty('disabled', true);
    rerender(wrap(<RefusalOrTakeOver error={HELD} act="Cancel KOT" pin={PIN} onTakenOver={goOn} />));
    fireEvent.click(screen.getByRole('button', { name: 'Take Over and Cancel KOT' }));
    await waitFor(() => expect(goOn).toHaveBeenCalled());
    expect(host.commandCalls().find((c) => c.cmd === 'take_over_table')?.args.managerPin).toBe(PIN);
  });
});

describe('a cancellation that asks for the manager PIN already', () => {
  it('keeps the PIN through the refusal, takes the table over with it and cancels the line', async () => {
    let held = true;
    const host = installFakeBridge((cmd, args) => {
      if (cmd === 'get_item_kot_status') return 'preparing';
      if (cmd === 'take_over_table') {
        const taken = takeOver(args);
        if (taken === lock) held = false;
        return taken;
      }
      if (cmd === 'cancel_order_item') return held ? Promise.reject(HELD) : { orderItemId: 'l1', cancelType: 'full', orderCancelled: false, remainingQty: 0 };
      return null;
    });
    const cancelled = vi.fn();
    render(wrap(<CancelItemDialog line={{ orderId: 'o1', orderItemId: 'l1', name: 'Dal Makhani', quantity: 1 }} onClose={() => undefined} onCancelled={cancelled} />));
    const pin = await screen.findByLabelText('Manager PIN');
    fireEvent.change(pin, { target: { value: PIN } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Item' }));
    const offer = await screen.findByTestId('take-over-offer');
    expect((pin as HTMLInputElement).value).toBe(PIN);
    expect(screen.getAllByLabelText(/Manager PIN/)).toHaveLength(1);
    fireEvent.click(within(offer).getByRole('button', { name: 'Take Over and Cancel Item' }));
    await waitFor(() => expect(cancelled).toHaveBeenCalled());
    const calls = host.commandCalls();
    expect(calls.find((c) => c.cmd === 'take_over_table')?.args).toMatchObject({ tableId: 'T3', managerPin: PIN });
    expect(calls.filter((c) => c.cmd === 'cancel_order_item').map((c) => (c.args.input as { managerPin: string }).managerPin)).toEqual([PIN, PIN]);
  });
});

describe('a payment on a table a handheld holds', () => {
  const due = (remaining: number): PaymentSummary => ({ orderId: 'o1', grandTotal: remaining, totalPaid: 0, remaining, isFullyPaid: false, byMethod: {}, overpaid: 0 });
  const parts = { PointsEarnedNote: () => null, announceTierUpgrade: () => undefined } as unknown as TillParts;

  /** The till's payment dialog over T3, whose handheld holds the table until it is taken over; `after` is the bill then. */
  function payOnHeldTable(after: number) {
    let held = true;
    let paid = false;
    const host = installFakeBridge((cmd, args) => {
      switch (cmd) {
        case 'get_order':
          return { id: 'o1', orderNumber: 'ORD-3', orderType: 'dine_in', tableNumber: 'T3', status: paid ? 'completed' : 'active' };
        case 'get_payments':
          return paid ? [{ id: 'p1', paymentMethod: 'cash', amount: after, status: 'completed' }] : [];
        case 'get_payment_summary':
          return paid ? { ...due(0), grandTotal: after, totalPaid: after, isFullyPaid: true } : due(held ? 263 : after);
        case 'take_over_table': {
          const taken = takeOver(args);
          if (taken === lock) held = false;
          return taken;
        }
        case 'create_payment':
          if (held) return Promise.reject(HELD);
          paid = true;
          return { id: 'p1' };
        default:
          return null;
      }
    });
    render(
      wrap(
        <TillPartsProvider value={parts}>
          <PaymentDialog orderId="o1" onClose={() => undefined} onFullyPaid={() => undefined} onFinish={() => undefined} onChangeCustomer={() => undefined} />
        </TillPartsProvider>,
      ),
    );
    return host;
  }
  const payments = (host: ReturnType<typeof installFakeBridge>) => host.commandCalls().filter((c) => c.cmd === 'create_payment').map((c) => (c.args.input as { amount: number }).amount);

  async function refusedThenTakenOver() {
    await waitFor(() => expect(screen.getByTestId('payment-due').textContent).toBe(formatCurrency(263)));
    fireEvent.click(screen.getByRole('button', { name: /Add Payment/ }));
    const offer = await screen.findByTestId('take-over-offer');
    expect(within(offer).getByRole('alert').textContent).toBe(HELD);
    // One PIN field in the dialog: the take-over's.
    expect(screen.getAllByLabelText(/Manager PIN/)).toHaveLength(1);
    fireEvent.change(within(offer).getByLabelText('Manager PIN *'), { target: { value: PIN } });
    fireEvent.click(within(offer).getByRole('button', { name: 'Take Over and Pay' }));
  }

  it('takes the refused payment once the table is taken over, the bill unchanged', async () => {
    const host = payOnHeldTable(263);
    await refusedThenTakenOver();
    await screen.findByText('Payment Complete!');
    expect(payments(host)).toEqual([263, 263]);
  });

  it('pays nothing by itself when the bill changed meanwhile, and says what it is now', async () => {
    const host = payOnHeldTable(641);
    await refusedThenTakenOver();
    const moved = await screen.findByTestId('payment-bill-moved');
    expect(moved.textContent).toBe(`The bill is now ${formatCurrency(641)} (due ${formatCurrency(641)}): it changed while the table was held elsewhere. Check the amount, then pay.`);
    await waitFor(() => expect((screen.getByLabelText('Amount') as HTMLInputElement).value).toBe('641.00'));
    expect(payments(host)).toEqual([263]);
    expect(screen.queryByTestId('take-over-offer')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: /Add Payment/ }));
    await screen.findByText('Payment Complete!');
    expect(payments(host)).toEqual([263, 641]);
  });
});
