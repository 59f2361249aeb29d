import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { breakdownPairs, declaredTotal, denominationBreakdown } from '@/features/reports/components/cash-count';
import { refundParts, varianceNeedsConfirmation } from '@/features/reports/components/day-end-settlement-dialog';
import { creditKept, paymentMoneyLines } from '@/features/reports/export/breakdowns';
import { comparisonChange } from '@/features/reports/components/dashboard-panels';
import { ConsolidatedZReportPanel } from '@/features/reports/components/consolidated-panel';
import { DayEndSummaryPanel, trend, trendText } from '@/features/reports/components/day-end-panels';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { ConsolidatedZReport, DayEndSummary } from '@/lib/bindings';
import { formatContext } from '@/lib/format';
import { installFakeBridge, removeBridge } from './fake-bridge';

function show(node: ReactNode, answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  installFakeBridge(async (cmd, args) => answer(cmd, args));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<QueryClientProvider client={client}>{node}</QueryClientProvider>);
}

beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), permissions: ['report:export'], expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
  formatContext.update('en-IN', 'INR');
});

describe('the drawer count', () => {
  it('sums face value times count and stores only the counted denominations as plain numbers', () => {
    formatContext.update('en-US', 'EUR');
    const counts = { '500': 1, '0.5': 3, '0.2': 0, '20': 2 };
    expect(declaredTotal(counts, formatContext.denominations)).toBeCloseTo(541.5);
    expect(JSON.parse(denominationBreakdown(counts, formatContext.denominations) ?? '')).toEqual({ 500: 1, 20: 2, '0.5': 3 });
    expect(denominationBreakdown({ '500': 0 }, formatContext.denominations)).toBeUndefined();
  });

  it('reads a stored breakdown largest face value first and shows nothing of one that does not parse', () => {
    expect(breakdownPairs('{"200":2,"500":1,"0.5":4}')).toEqual([[500, 1], [200, 2], [0.5, 4]]);
    expect(breakdownPairs('not json')).toEqual([]);
    expect(breakdownPairs('[1,2]')).toEqual([]);
  });

  // More than a tenth of expected cash off asks the cashier to confirm; nothing off never does.
  it.each([
    [1074.5, 885.5, true],
    [880, 885.5, false],
    [974, 885.5, false],
    [975, 885.5, true],
    [50, 0, true],
    [0, 0, false],
    [0.004, 0, false],
  ])('a count of %s against %s expected asks to confirm: %s', (declared, expected, asks) => expect(varianceNeedsConfirmation(declared, expected)).toBe(asks));

  it.each([
    [120, 100, { change: 20, percent: 20, rise: true }],
    [100, 100, { change: 0, percent: 0, rise: true }],
    [90, 120, { change: -30, percent: 25, rise: false }],
    [10, 0, null],
    [10, undefined, null],
  ])('trend of %s against %s', (current, previous, expected) => expect(trend(current, previous)).toEqual(expected));

  // Read as a person reads them: the currency and its grouping, the same sign on the change and its share.
  it.each([
    [240.2, 9004.3, true, '-₹8,764.10 (-97.3%)'],
    [2, 16, false, '-14 (-87.5%)'],
    [125000, 100000, true, '+₹25,000.00 (+25.0%)'],
    [1500, 1200, false, '+300 (+25.0%)'],
    [50, 50, true, '₹0.00 (0.0%)'],
  ])('%s against %s reads as a change', (current, previous, money, text) => {
    const t = trend(current, previous);
    expect(t && trendText(t, money)).toBe(text);
  });

  // A change from nothing is no percentage.
  it.each([
    [9004.3, { value: 0, changePercent: 100 }, 'nothing to compare'],
    [0, { value: 0, changePercent: 0 }, 'no change'],
    [550, { value: 500, changePercent: 10 }, '+10.0%'],
    [550, { value: 600, changePercent: -8.3 }, '-8.3%'],
  ])('the dashboard reads %s against %j as %s', (today, metric, text) => expect(comparisonChange(today, metric)).toBe(text));

  // The day's refunds in the two parts the credit-note section and the cancelled orders reconcile with.
  it.each([
    [{ refundCount: 2, refundAmount: 462, refundsOffSalesCount: 1, refundsOffSalesAmount: 100 }, [['In Full Refunds (1)', 362], ['Off Sales (1)', 100]]],
    [{ refundCount: 1, refundAmount: 189, refundsOffSalesCount: 0, refundsOffSalesAmount: 0 }, [['In Full Refunds (1)', 189]]],
    [{ refundCount: 2, refundAmount: 90, refundsOffSalesCount: 2, refundsOffSalesAmount: 90 }, []],
  ])('refunds %j come in the parts %j', (z, parts) => expect(refundParts(z).map((p) => [p.label, p.amount])).toEqual(parts));

  // A part is of the same moment as its whole: what stayed on accounts once the refunds gave theirs back.
  it.each([
    ['every part-credit bill refunded to her account', '{"card":1183,"cash":1892,"credit":1946}', '{"card":200,"cash":200,"credit":1946,"upi":0}', 0],
    ['one refunded, one kept', '{"cash":500,"credit":300}', '{"credit":100}', 200],
    ['none refunded', '{"credit":300}', null, 300],
  ])('credit kept when %s', (_what, taken, refunded, kept) => {
    expect(creditKept(taken, refunded)).toBe(kept);
    const received = paymentMoneyLines(taken, refunded).find((l) => l.label === 'Net Received')?.amount ?? 0;
    expect(creditKept(taken, refunded)).toBeLessThanOrEqual(received);
  });
});

const consolidated: ConsolidatedZReport = {
  reportDate: '2026-03-07', currencySymbol: 'Rs.', totalOrders: 9, completedOrders: 6, cancelledOrders: 3, grossSales: 2000, subtotal: 1900, serviceChargeTotal: 0,
  packagingChargeTotal: 0, discountTotal: 0, netSales: 1900, taxTotal: 100, cgstTotal: 50, sgstTotal: 50, vatTotal: 0, roundOffTotal: 0, foodSubtotal: 1900,
  liquorSubtotal: 0, refundsOffSalesCount: 0, refundsOffSalesAmount: 0, refundTaxTotal: 0, refundsOffSalesRoundOff: 0, netAfterRefunds: 1900, taxAfterRefunds: 100,
  paymentBreakdown: '{"cash":2000}', paymentRefundBreakdown: '{}', invoicesDatedApart: [], totalOpeningCash: 0, totalCashSales: 2000, totalCashRefunds: 0, totalExpectedCash: 2000, totalDeclaredCash: 0, totalCashVariance: 0, totalCashIn: 0,
  totalCashOut: 0, totalCashBeforeFirstShift: 0, allTerminalsClosed: false, terminalsCount: 2, closedTerminalsCount: 1,
  terminalSummaries: [
    { terminalId: 'T1', totalOrders: 5, completedOrders: 4, grossSales: 1200, netSales: 1100, taxTotal: 60, vatTotal: 0, discountTotal: 40, paymentBreakdown: '{}', paymentRefundBreakdown: '{}', openingCash: 0, cashSalesTotal: 1200, cashRefundTotal: 0, expectedCash: 1200,
      declaredCash: 1180, cashVariance: -20, cashInTotal: 0, cashOutTotal: 0, status: 'closed', closedByName: 'owner', closedAt: '2026-03-07 23:00:00' },
    { terminalId: 'T2', totalOrders: 4, completedOrders: 2, grossSales: 800, netSales: 800, taxTotal: 40, vatTotal: 0, discountTotal: 0, paymentBreakdown: '{}', paymentRefundBreakdown: '{}', openingCash: 0, cashSalesTotal: 800, cashRefundTotal: 0, expectedCash: 800,
      declaredCash: null, cashVariance: null, cashInTotal: 0, cashOutTotal: 0, status: 'open', closedByName: null, closedAt: null },
  ],
};

describe('consolidated Z report panel', () => {
  it('counts held orders on its Held Orders card, not cancelled ones, and shows each terminal', async () => {
    const summary = { heldOrders: 2, completedOrders: 6, cancelledOrders: 3, netSales: 1900, taxCollected: 100, vatCollected: 0, totalOrders: 9 } as DayEndSummary;
    show(<ConsolidatedZReportPanel date="2026-03-07" />, (cmd) =>
      cmd === 'get_consolidated_z_report' ? consolidated : cmd === 'get_day_end_summary' ? summary : cmd === 'get_hourly_sales' ? [{ hour: 13, orderCount: 3, amount: 900 }] : null,
    );
    const card = await screen.findByTestId('held-orders-card');
    await within(card).findByText('2');
    // Its note speaks of the held orders, not of the finished ones beside them.
    expect(within(card).getByText('Open orders are not in the total')).toBeTruthy();
    expect(within(card).queryByText(/completed/)).toBeNull();
    expect(screen.getByText('1/2 terminals settled')).toBeTruthy();
    expect(screen.getByText('Peak Hour').nextSibling?.textContent).toBe('13:00');
    expect(screen.getByText('Comparing against: no previous data')).toBeTruthy();
    const terminals = screen.getAllByTestId('terminal-summary').map((t) => t.textContent);
    expect(terminals[0]).toMatch(/T1Settled.*Closed by owner.*Cash Variance/);
    expect(terminals[1]).toMatch(/T2Open/);
    expect(terminals[1]).not.toMatch(/Cash Variance/);
    for (const name of ['Print Consolidated', 'PDF', 'Excel']) expect(screen.getByRole('button', { name })).toBeTruthy();
  });

  it('says when the date has no data', async () => {
    show(<ConsolidatedZReportPanel date="2026-03-07" />, () => null);
    await screen.findByText('No data available for this date');
  });
});

describe('day-end summary panel', () => {
  it('says which orders its total counts and names the open ones it leaves out', async () => {
    const summary = { date: '2026-03-07', totalOrders: 25, completedOrders: 23, cancelledOrders: 2, heldOrders: 0, activeOrders: 1, netSales: 9530.4,
      grossSales: 9931, subtotal: 9400, taxCollected: 310.6, vatCollected: 0, discounts: 90, serviceChargeCollected: 0, packagingChargeCollected: 0, roundOffTotal: 0,
      liquorSubtotal: 0, taxRegime: 'india_gst' } as DayEndSummary;
    show(<DayEndSummaryPanel date="2026-03-07" />, (cmd) => (cmd === 'get_day_end_summary' ? summary : null));
    const total = (await screen.findByText('Total Orders')).parentElement as HTMLElement;
    expect(within(total).getByText('25')).toBeTruthy();
    expect(within(total).getByText('23 completed + 2 cancelled/full refunds')).toBeTruthy();
    expect(within(total).getByText('1 open, not in total')).toBeTruthy();
  });
});

describe('staff reports', () => {
  const sales = {
    startDate: '2026-03-01', endDate: '2026-03-07', summaryTotalOrders: 5, summaryTotalRevenue: 1500, summaryTotalItems: 12,
    waiters: [
      { userId: 'u1', displayName: 'Asha', totalOrders: 3, totalRevenue: 900, averageOrderValue: 300, itemsSold: 7, discountsGiven: 0 },
      { userId: 'u2', displayName: 'Ravi', totalOrders: 2, totalRevenue: 600, averageOrderValue: 300, itemsSold: 5, discountsGiven: 20 },
    ],
  };

  it('keeps staff figures from a role without the staff permission', async () => {
    useAuthStore.setState({ permissions: ['report:sales'] });
    const { StaffPanel, StaffSalesSection } = await import('@/features/reports/components/staff-and-operations-panels');
    show(
      <>
        <StaffPanel startDate="2026-03-01" endDate="2026-03-07" />
        <StaffSalesSection startDate="2026-03-01" endDate="2026-03-07" />
      </>,
      () => sales,
    );
    await screen.findByText('You do not have permission to view staff reports.');
    expect(screen.queryByTestId('staff-sales')).toBeNull();
  });

  it('sums up staff sales when closed and lists them with a total row when opened', async () => {
    useAuthStore.setState({ permissions: ['report:staff'] });
    const { StaffSalesSection } = await import('@/features/reports/components/staff-and-operations-panels');
    show(<StaffSalesSection startDate="2026-03-01" endDate="2026-03-07" />, (cmd) => (cmd === 'get_waiter_sales_report' ? sales : null));
    const toggle = await screen.findByRole('button', { name: /Staff Sales\s*2 staff, top: Asha \(₹900\.00\)/ });
    toggle.click();
    const table = await screen.findByRole('table');
    expect(within(table).getAllByRole('row').map((r) => r.textContent)).toEqual([
      'NameOrdersRevenueAvg ValueItemsDiscounts',
      'Asha3₹900.00₹300.007₹0.00',
      'Ravi2₹600.00₹300.005₹20.00',
      'Total5₹1,500.00-12-',
    ]);
  });
});
