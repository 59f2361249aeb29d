import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CloseShiftDialog } from '@/features/payments/components/shift-dialogs';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Shift, ShiftSummary } from '@/lib/bindings';
import { methodMoneyLines } from '@/lib/method-money';
import { installFakeBridge, removeBridge } from './fake-bridge';

const shift: Shift = {
  id: 's1', userId: 'u1', userName: 'owner', startAt: '2026-04-03 09:00:00', endAt: null, openingCash: 500, closingCash: null, expectedCash: null,
  cashVariance: null, status: 'open', notes: null, terminalId: 'T1', createdAt: '2026-04-03 09:00:00', updatedAt: '2026-04-03 09:00:00', businessDate: '2026-04-03',
};
// A shift whose part-credit bills were refunded to her account: 874 of sales kept, the methods as taken
// and, beside each, what its refunds paid back by it.
const summary: ShiftSummary = {
  shift, totalOrders: 3, totalSales: 874, cashSales: 1624, cardSales: 400, upiSales: 300, otherSales: 1946, discountTotal: 0, refundTotal: 2546,
  cashInTotal: 0, cashOutTotal: 0, cashRefundTotal: 200,
  takenByMethod: { cash: 1624, card: 400, upi: 300, credit: 1946 },
  refundedByMethod: { cash: 200, card: 200, upi: 200, credit: 1946 },
};

beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), permissions: [], expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('the close of a shift', () => {
  it('reads each method beside its own refunds, the card’s and the UPI’s too', async () => {
    installFakeBridge(async (cmd) => (cmd === 'get_shift_summary' ? summary : null));
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={client}>
        <CloseShiftDialog shift={shift} open onClose={() => undefined} />
      </QueryClientProvider>,
    );
    const payments = await screen.findByTestId('shift-payments');
    const lines = within(payments)
      .getAllByText(/./, { selector: 'div > span:first-child' })
      .map((label) => `${label.textContent}\t${label.nextElementSibling?.textContent}`);
    expect(lines).toEqual([
      'Card\t₹400.00', 'Refunded\t-₹200.00', 'Net\t₹200.00',
      'Cash\t₹1,624.00', 'Refunded\t-₹200.00', 'Net\t₹1,424.00',
      'Credit (Khata)\t₹1,946.00', 'Refunded\t-₹1,946.00', 'Net\t₹0.00',
      'UPI\t₹300.00', 'Refunded\t-₹200.00', 'Net\t₹100.00',
      'Total Taken\t₹4,270.00', 'Total Refunded\t-₹2,546.00', 'Net Received\t₹1,724.00',
    ]);
    // The sales above are the bills it kept; the drawer below expects the cash less its cash refunds.
    expect(within(screen.getByTestId('shift-sales')).getByText('₹874.00')).toBeTruthy();
    expect(screen.getByTestId('expected-cash').textContent).toContain('₹1,924.00');
  });

  it('adds every method up to what the methods kept, and leaves out one that moved nothing', () => {
    const lines = methodMoneyLines({ cash: 100, card: 0 }, { upi: 20 });
    expect(lines.map((l) => [l.label, l.amount])).toEqual([
      ['Cash', 100],
      ['UPI', 0],
      ['Refunded', -20],
      ['Net', -20],
      ['Total Taken', 100],
      ['Total Refunded', -20],
      ['Net Received', 80],
    ]);
    expect(methodMoneyLines({}, {})).toEqual([]);
  });
});
