import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PaymentDialog } from '@/features/billing/payment-dialog';
import { TillPartsProvider, type TillParts } from '@/features/billing/till-parts';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatCurrency } from '@/lib/format';
import type { PaymentSummary } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const summary: PaymentSummary = { orderId: 'order-1', grandTotal: 1234.5, totalPaid: 0, remaining: 1234.5, isFullyPaid: false, byMethod: {}, overpaid: 0 };
const parts = { PointsEarnedNote: () => null, announceTierUpgrade: () => undefined } as unknown as TillParts;

/** The dialog over a host whose summary answers only when told: `answer(summary)` or `fail(text)`. */
function openDialog(
  order: Record<string, unknown> = {},
  { payments = [] as unknown[], onFullyPaid = () => undefined, createPayment = (): unknown => null } = {},
) {
  const pending: { resolve: (s: PaymentSummary) => void; reject: (e: Error) => void }[] = [];
  const host = installFakeBridge((cmd) => {
    if (cmd === 'get_payment_summary') return new Promise((resolve, reject) => pending.push({ resolve, reject }));
    if (cmd === 'create_payment') return createPayment();
    if (cmd === 'get_order') return { id: 'order-1', orderNumber: 'ORD-7', orderType: 'takeaway', status: 'active', ...order };
    if (cmd === 'get_payments') return payments;
    return null;
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <TillPartsProvider value={parts}>
        <PaymentDialog orderId="order-1" onClose={() => undefined} onFullyPaid={onFullyPaid} onFinish={() => undefined} onChangeCustomer={() => undefined} />
      </TillPartsProvider>
    </QueryClientProvider>,
  );
  const next = async () => {
    await waitFor(() => expect(pending.length).toBeGreaterThan(0));
    return pending.shift()!;
  };
  return {
    host,
    client,
    answer: async (s: PaymentSummary) => (await next()).resolve(s),
    fail: async (text: string) => (await next()).reject(new Error(text)),
  };
}

const box = () => screen.getByTestId('payment-summary');

beforeEach(() => {
  useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() });
});
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('payment dialog total', () => {
  it('shows a loading state, never a zero total, until the summary answers', async () => {
    const { answer } = openDialog();
    await screen.findByText('Loading the bill total…');
    expect(box().textContent).not.toContain(formatCurrency(0));
    expect(screen.queryByTestId('payment-total')).toBeNull();

    await answer(summary);
    await waitFor(() => expect(screen.getByTestId('payment-total').textContent).toBe(formatCurrency(1234.5)));
    expect(screen.getByTestId('payment-due').textContent).toBe(formatCurrency(1234.5));
    expect(screen.queryByText('Loading the bill total…')).toBeNull();
  });

  it('tells a failed summary and reads it again on request', async () => {
    const { answer, fail } = openDialog();
    await fail('Order not found');
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('Could not load the bill total: Order not found');
    expect(within(box()).queryByText(formatCurrency(0))).toBeNull();

    fireEvent.click(within(box()).getByRole('button', { name: 'Try Again' }));
    await answer({ ...summary, totalPaid: 234.5, remaining: 1000 });
    await waitFor(() => expect(screen.getByTestId('payment-due').textContent).toBe(formatCurrency(1000)));
    expect(screen.getByTestId('payment-total').textContent).toBe(formatCurrency(1234.5));
  });

  // Nothing due on a bill nobody paid (a bill of nothing) is no payment: no completion, no ticket
  // after it; a payment that settled the bill is.
  it.each([
    ['a bill of nothing, unpaid', { grandTotal: 0, totalPaid: 0, remaining: 0, isFullyPaid: true }, [], {}, false],
    ['a bill paid in cash', { grandTotal: 263, totalPaid: 263, remaining: 0, isFullyPaid: true }, [{ id: 'p1', paymentMethod: 'cash', amount: 263, status: 'completed' }], { status: 'completed' }, true],
    ['a bill of nothing, marked as comp', { grandTotal: 0, totalPaid: 0, remaining: 0, isFullyPaid: true }, [{ id: 'p2', paymentMethod: 'complimentary', amount: 0, status: 'completed' }], { status: 'completed' }, true],
  ] as const)('reads %s as paid only when a payment made it so', async (_, figures, payments, order, paid) => {
    const onFullyPaid = vi.fn();
    const { answer } = openDialog(order, { payments: [...payments], onFullyPaid });
    await answer({ ...summary, ...figures });
    await screen.findByTestId(paid ? 'payment-complete-total' : 'payment-total');
    expect(screen.queryByText('Payment Complete!') !== null).toBe(paid);
    expect(onFullyPaid).toHaveBeenCalledTimes(paid ? 1 : 0);
    if (!paid) expect(screen.getByRole('button', { name: /Mark as Comp/ })).toBeTruthy();
  });

  // The bill read again while a part payment is on its way (another window's event) comes
  // before the payment's answer: the rest is still offered, in cash, ready to take.
  it('offers the rest after a part payment whenever the bill read again comes', async () => {
    let paid: (r: unknown) => void = () => undefined;
    const { answer, client } = openDialog({}, { createPayment: () => new Promise((resolve) => (paid = resolve)) });
    await answer({ ...summary, grandTotal: 263, remaining: 263 });
    const amount = await screen.findByLabelText('Amount', { exact: true });
    await waitFor(() => expect((amount as HTMLInputElement).value).toBe('263.00'));
    fireEvent.change(amount, { target: { value: '253.00' } });
    fireEvent.click(screen.getByRole('button', { name: /Add Payment/ }));
    void client.invalidateQueries();
    await answer({ ...summary, grandTotal: 263, totalPaid: 253, remaining: 10 });
    await waitFor(() => expect((amount as HTMLInputElement).value).toBe('10.00'));
    paid({ payment: { id: 'p1', amount: 253, status: 'completed' } });
    await answer({ ...summary, grandTotal: 263, totalPaid: 253, remaining: 10 });
    const add = screen.getByRole('button', { name: /Add Payment/ });
    await waitFor(() => expect((add as HTMLButtonElement).disabled).toBe(false));
    expect((amount as HTMLInputElement).value).toBe('10.00');
    expect((screen.getByLabelText(/Received/) as HTMLInputElement).value).toBe('10.00');
  });

  it("settles a platform's prepaid order only as the platform's payment", async () => {
    const { answer, host } = openDialog({ orderType: 'delivery', source: 'zomato', paymentMode: 'prepaid' });
    await answer(summary);
    const methods = screen.getByRole('radiogroup', { name: 'Payment method' });
    await waitFor(() => expect(within(methods).getAllByRole('radio').map((r) => r.textContent)).toEqual(['AggregatorA']));
    expect(within(methods).getByRole('radio', { name: /Aggregator/ }).getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByText('Cash')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: /Add Payment/ }));
    await waitFor(() => expect(host.commandCalls().some((c) => c.cmd === 'create_payment')).toBe(true));
    const sent = host.commandCalls().find((c) => c.cmd === 'create_payment')!.args;
    expect(JSON.stringify(sent)).toContain('"paymentMethod":"aggregator"');
  });
});
