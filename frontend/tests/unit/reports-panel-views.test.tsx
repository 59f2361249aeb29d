import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ConsolidatedZReportHistoryPanel } from '@/features/reports/components/consolidated-history';
import { ConsolidatedZReportPanel, grossParts } from '@/features/reports/components/consolidated-panel';
import { AggregatorPanel, RefundsPanel, SalesSummaryPanel } from '@/features/reports/components/range-panels';
import { compareStaff, StaffPanel } from '@/features/reports/components/staff-and-operations-panels';
import { StockPanel } from '@/features/reports/components/stock-panel';
import { FIRST_FOOD_COST_CHOICE } from '@/features/reports/report-kinds';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { AggregatorReport, ConsolidatedZReport, WaiterPerformanceEntry } from '@/lib/bindings';
import { removeBridge } from './fake-bridge';
import { show, type Answer } from './report-view-fixture';


const signIn = (permissions: string[]) => useAuthStore.setState({ token: 'a'.repeat(64), permissions, expiresAt: new Date(Date.now() + 3_600_000).toISOString() });

beforeEach(() => signIn(['report:export', 'report:sales', 'report:tax', 'report:staff']));
afterEach(() => {
  cleanup();
  removeBridge();
});

const consolidated: ConsolidatedZReport = {
  reportDate: '2026-03-07', currencySymbol: 'Rs.', totalOrders: 9, completedOrders: 6, cancelledOrders: 3, grossSales: 2100, subtotal: 1900, serviceChargeTotal: 95,
  packagingChargeTotal: 0, discountTotal: 40, netSales: 1860, taxTotal: 100, cgstTotal: 50, sgstTotal: 50, vatTotal: 0, roundOffTotal: 5, foodSubtotal: 1900,
  liquorSubtotal: 0, refundsOffSalesCount: 0, refundsOffSalesAmount: 0, refundTaxTotal: 0, refundsOffSalesRoundOff: 0, netAfterRefunds: 1860, taxAfterRefunds: 100,
  paymentBreakdown: '{"cash":2100}', paymentRefundBreakdown: '{}', invoicesDatedApart: [], totalOpeningCash: 0, totalCashSales: 2100, totalCashRefunds: 0, totalExpectedCash: 2100, totalDeclaredCash: 0, totalCashVariance: 0, totalCashIn: 0,
  totalCashOut: 0, totalCashBeforeFirstShift: 0, allTerminalsClosed: true, terminalsCount: 1, closedTerminalsCount: 1, terminalSummaries: [],
};

const section = (name: string) => screen.getByRole('region', { name });
const lines = (name: string) => Array.from(section(name).querySelectorAll('div')).map((d) => d.textContent);

describe('the consolidated panel sections', () => {
  const answers: Answer = (cmd) =>
    ({
      get_consolidated_z_report: consolidated,
      get_day_end_summary: { heldOrders: 1 },
      get_hourly_sales: [{ hour: 9, orderCount: 0, amount: 0 }, { hour: 13, orderCount: 3, amount: 900 }],
      get_sales_by_order_type: [{ orderType: 'dine_in', count: 4, amount: 1500 }],
      get_tax_summary: { cgst: 50, sgst: 50, vat: 20, cnTax: 10, cnVat: 2 },
      // 529 in the cancellation log: an item of 67 cancelled, and two refunds, 105 and 357.
      get_cancellation_report: {
        totalAmountImpact: 529,
        byType: [
          { cancelType: 'void', count: 1, totalAmount: 357 },
          { cancelType: 'partial_refund', count: 1, totalAmount: 105 },
          { cancelType: 'full_item', count: 1, totalAmount: 67 },
        ],
      },
      get_discount_report: { totalDiscounts: 68 },
    })[cmd] ?? null;

  it('shows the tax net of credit notes, the adjustments with their total, order types and the hours that had orders', async () => {
    show(<ConsolidatedZReportPanel date="2026-03-07" />, answers);
    await screen.findByText('Less: Credit Note GST');
    expect(lines('Tax Summary')).toEqual(['CGST₹50.00', 'SGST₹50.00', 'Total GST₹100.00', 'VAT₹20.00', 'Less: Credit Note GST-₹10.00', 'Less: Credit Note VAT-₹2.00', 'Net Tax₹108.00']);
    // The log holds the refunds already: they are a part of its 529, not 462 more beside it.
    await within(section('Adjustments')).findByText('₹462.00');
    expect(lines('Adjustments')).toEqual(['Voids & Items Cancelled₹67.00', 'Refunds₹462.00', 'Discounts₹68.00', 'Total Adjustments₹597.00']);
    expect(within(section('Sales by Order Type')).getByText('dine in (4)')).toBeTruthy();
    expect(lines('Hourly Sales Distribution')).toEqual(['13:003 orders₹900.00']);
    expect(screen.getByText('Items: ₹1,900.00 | Svc: ₹95.00 | Tax: ₹100.00 | Round Off: ₹5.00')).toBeTruthy();
    // The gross's parts add up to it, 1,900 + 95 + 50 + 50 + 5 = 2,100; less its tax and 40 of discounts, 1,860.
    expect(lines('Sales Breakdown')).toEqual(['Gross Sales₹2,100.00', 'Subtotal₹1,900.00', 'Service Charge₹95.00', 'CGST₹50.00', 'SGST₹50.00', 'Round Off₹5.00', 'Less Tax-₹100.00', 'Discounts-₹40.00', 'Net Sales₹1,860.00']);
  });

  it('says which adjustments the role may not see and what has no data', async () => {
    signIn(['report:export']);
    show(<ConsolidatedZReportPanel date="2026-03-07" />, (cmd) => (cmd === 'get_consolidated_z_report' ? consolidated : cmd === 'get_hourly_sales' ? [] : null));
    await screen.findByText('No tax data');
    expect(lines('Adjustments')).toEqual(['Voids & Items CancelledNo permission', 'RefundsNo permission', 'DiscountsNo permission']);
    expect(screen.getByText('No order type data')).toBeTruthy();
    expect(screen.getByText('No hourly data')).toBeTruthy();
  });

  it('lists each method gross, less its refunds, to its net and a total, the notes off the sales and the bills of another date', async () => {
    const day: ConsolidatedZReport = {
      ...consolidated,
      grossSales: 8880, netSales: 8457.1, taxTotal: 422.9, cgstTotal: 211.45, sgstTotal: 211.45, discountTotal: 0,
      paymentBreakdown: '{"aggregator":500,"cash":4472,"upi":3765}', paymentRefundBreakdown: '{"cash":105,"upi":357}',
      refundsOffSalesCount: 1, refundsOffSalesAmount: 105, refundTaxTotal: 5, refundsOffSalesRoundOff: 0, netAfterRefunds: 8357.1, taxAfterRefunds: 417.9,
      invoicesDatedApart: [
        { invoiceDate: '2027-03-31', bills: 1, value: 210, tax: 10, firstSerial: 'T1-270331-019', lastSerial: 'T1-270331-019', returnPeriod: '03-2027', financialYear: '2026-27', otherMonth: true, otherFinancialYear: true },
      ],
    };
    show(<ConsolidatedZReportPanel date="2027-04-01" />, (cmd, args) => (cmd === 'get_consolidated_z_report' ? day : answers(cmd, args)));
    await screen.findByText('Net Received');
    // Named as the slip names them; each method's refund and net under it, the totals closing on what they kept.
    expect(lines('Payment Breakdown')).toEqual([
      'Platform₹500.00', 'Cash₹4,472.00', 'Refunded-₹105.00', 'Net₹4,367.00', 'UPI₹3,765.00', 'Refunded-₹357.00', 'Net₹3,408.00',
      'Total Taken₹8,737.00', 'Total Refunded-₹462.00', 'Net Received₹8,275.00',
    ]);
    expect(within(section('Payment Breakdown')).getByText(/by method, less what it paid back/)).toBeTruthy();
    expect(lines('Credit Notes')).toEqual(['Net Sales₹8,457.10', 'Notes Before Tax (1)-₹100.00', 'Net After Refunds₹8,357.10', 'Tax₹422.90', 'Tax Reversed-₹5.00', 'Tax After Refunds₹417.90']);
    const apart = within(section('Invoiced on Another Date'));
    expect(apart.getByText('31-03-2027 (1 bill)')).toBeTruthy();
    expect(apart.getByText('T1-270331-019')).toBeTruthy();
    expect(apart.getByText('Another financial year: return 03-2027, FY 2026-27')).toBeTruthy();
    // Every section names the day its figures are of.
    expect(within(section('Sales Breakdown')).getByText('Settled orders of business day 01-04-2027, every terminal')).toBeTruthy();
    expect(within(section('Tax Summary')).getByText(/business day 01-04-2027; the Tax\/GST tab reads invoice dates/)).toBeTruthy();
  });

  // 1,423 counted by the first shift, 423 of it taken before; 936 of cash sales, 90 refunded, 50 taken out: 1,796.
  it('takes the cash that a first shift counted in once, and says that each order type table is gross', async () => {
    const day: ConsolidatedZReport = {
      ...consolidated, totalOpeningCash: 1423, totalCashSales: 936, totalCashRefunds: 90, totalCashOut: 50, totalCashBeforeFirstShift: 423, totalExpectedCash: 1796,
    };
    show(<ConsolidatedZReportPanel date="2026-03-07" />, (cmd, args) => (cmd === 'get_consolidated_z_report' ? day : answers(cmd, args)));
    await screen.findByText("In First Shift's Opening Count");
    expect(lines('Cash Drawer Summary').slice(0, 6)).toEqual([
      'Opening Cash₹1,423.00', 'Cash Sales less Refunds₹846.00', 'Cash In₹0.00', 'Cash Out-₹50.00', "In First Shift's Opening Count-₹423.00", 'Expected Cash₹1,796.00',
    ]);
    expect(within(section('Sales by Order Type')).getByText('Business day 07-03-2026 · gross: before discounts, with tax')).toBeTruthy();
  });

  it('names the sales summary\'s order types as billed, after discounts', async () => {
    const sales = { grossSales: 6300, discounts: 18, taxCollected: 300, vatCollected: 0, netSales: 5982, totalOrders: 3, completedOrders: 3, cancelledOrders: 0, averageOrderValue: 1994, byPaymentMethod: [], byCategory: [], dailyBreakdown: [],
      byOrderType: [{ orderType: 'dine_in', count: 3, amount: 6282 }] };
    show(<SalesSummaryPanel startDate="2026-03-07" endDate="2026-03-07" />, (cmd) => (cmd === 'get_sales_report' ? sales : null));
    await screen.findByText('Billed: after discounts, with tax');
  });

  // Two notes filing 90.30 of a bill paid 90.00 in cash, paid back 46 and 44.
  it('shows the refunds as paid back, a cash one in whole rupees, beside what the notes filed', async () => {
    const notes = { totalCreditNotes: 2, totalAmount: 90.3, refundAmount: 90.3, totalRefunds: 2, totalVoids: 0, voidAmount: 0, taxRegime: 'india_gst', totalTaxReversed: 0, cgstReversed: 0, sgstReversed: 0,
      vatReversed: 0, taxComponents: [], byReason: [], byAuthorizer: [], dailyBreakdown: [], register: [], byMethod: [{ refundMethod: 'cash', count: 2, totalAmount: 90 }] };
    show(<RefundsPanel startDate="2026-03-07" endDate="2026-03-07" />, (cmd) => (cmd === 'get_credit_note_report' ? notes : null));
    const paid = await screen.findByText('Paid Back');
    expect(paid.nextSibling?.textContent).toBe('₹90.00');
    expect(screen.getByText('2 · ₹90.30')).toBeTruthy();
  });

  it('breaks gross sales into food and liquor once liquor was sold', () => {
    expect(grossParts({ ...consolidated, liquorSubtotal: 600, foodSubtotal: 1300, vatTotal: 60, roundOffTotal: 0 })).toBe('Food: ₹1,300.00 | Liquor: ₹600.00 | GST: ₹100.00 | VAT: ₹60.00');
  });
});

describe('the consolidated history', () => {
  it('lists the days every terminal settled, and the open days with their settled count, dated dd-mm-yyyy', async () => {
    const bridge = show(<ConsolidatedZReportHistoryPanel businessDate="2026-03-08" />, (cmd) =>
      cmd === 'get_consolidated_z_report_history'
        ? [
            { reportDate: '2026-03-07', netSales: 1860, totalCashVariance: -20, totalAmendmentCount: 2, terminalsCount: 2, closedTerminalsCount: 2, totalTerminals: 2, allTerminalsClosed: true },
            { reportDate: '2026-03-06', netSales: 900, totalCashVariance: 0, totalAmendmentCount: 0, terminalsCount: 2, closedTerminalsCount: 1, totalTerminals: 2, allTerminalsClosed: false },
          ]
        : cmd === 'get_consolidated_unsettled_dates'
          ? [{ date: '2026-03-06', orderCount: 4, grossSales: 900, closedTerminals: 1, totalTerminals: 2 }]
          : null,
    );
    await screen.findByText('Consolidated Z-Report History');
    expect(screen.getAllByTestId('consolidated-settled-day').map((d) => d.textContent)).toEqual([expect.stringMatching(/^07-03-2026Net: ₹1,860\.00Variance: -₹20\.00Amended 2xPrintPDFExcel$/)]);
    expect(screen.getByTestId('consolidated-unsettled-day').textContent).toBe('06-03-20264 orders · ₹900.001/2 settled');
    expect(bridge.calls.find((c) => c.cmd === 'get_consolidated_z_report_history')?.args).toMatchObject({ startDate: '2026-03-01', endDate: '2026-03-08' });
  });
});

function entry(over: Partial<WaiterPerformanceEntry>): WaiterPerformanceEntry {
  return { userId: 'u', displayName: 'x', role: 'waiter', totalOrders: 0, totalRevenue: 0, averageOrderValue: 0, itemsSold: 0, discountsGiven: 0, totalKots: 0, avgKotCompletionMins: 0, revenueRank: 1, ordersRank: 1, ...over };
}

describe('staff compare and the authorization log', () => {
  const asha = entry({ userId: 'u1', displayName: 'Asha', totalOrders: 5, totalRevenue: 900, averageOrderValue: 180, itemsSold: 12, totalKots: 6, avgKotCompletionMins: 14.2, discountsGiven: 10 });
  const ravi = entry({ userId: 'u2', displayName: 'Ravi', totalOrders: 3, totalRevenue: 900, averageOrderValue: 300, itemsSold: 9, totalKots: 4, avgKotCompletionMins: 9.5, discountsGiven: 25 });

  it.each([
    ['Orders', 'a'],
    ['Revenue', null],
    ['Avg Order', 'b'],
    ['Items Sold', 'a'],
    ['KOTs', 'a'],
    ['Avg KOT Time', 'b'],
    ['Discounts', 'b'],
  ])('%s goes to %s', (label, better) => expect(compareStaff(asha, ravi).find((f) => f.label === label)?.better).toBe(better));

  it('asks for two active people, then compares the chosen pair and marks the better figures', async () => {
    show(<StaffPanel startDate="2026-03-01" endDate="2026-03-07" />, () => ({ staff: [asha, ravi], summaryTotalOrders: 8 }));
    fireEvent.click(await screen.findByRole('tab', { name: 'Compare' }));
    fireEvent.change(await screen.findByLabelText('Staff A'), { target: { value: 'u1' } });
    expect(screen.queryByRole('table')).toBeNull();
    fireEvent.change(screen.getByLabelText('Staff B'), { target: { value: 'u2' } });
    const rows = within(screen.getByRole('table')).getAllByRole('row').map((r) => r.textContent);
    expect(rows).toContain('Avg KOT Time14.2 min9.5 min');
    const better = Array.from(screen.getByRole('table').querySelectorAll('[data-better]')).map((c) => c.textContent);
    expect(better).toEqual(['5', '₹300.00', '12', '6', '9.5 min', '₹25.00']);
  });

  it('needs two people with activity before comparing', async () => {
    show(<StaffPanel startDate="2026-03-01" endDate="2026-03-07" />, () => ({ staff: [asha] }));
    fireEvent.click(await screen.findByRole('tab', { name: 'Compare' }));
    await screen.findByText('Need at least 2 staff members with activity to compare.');
  });

  it('lists the logged actions and narrows them to the chosen one', async () => {
    const bridge = show(<StaffPanel startDate="2026-03-01" endDate="2026-03-07" />, (cmd, args) =>
      cmd === 'get_authorization_log'
        ? {
            startDate: '2026-03-01', endDate: '2026-03-07', totalCount: 1, actionSummary: [{ action: 'order_cancel', count: 1 }],
            entries: [{ id: 'a1', action: args.actionFilter ?? 'order_cancel', userId: 'u1', username: 'asha', entityType: 'order', entityId: 'ORD-7', details: null, terminalId: 'T1', createdAt: '2026-03-07 21:05:00' }],
          }
        : null,
    );
    fireEvent.click(await screen.findByRole('tab', { name: 'Auth Log' }));
    const log = await screen.findByTestId('authorization-log');
    await within(log).findByText('order ORD-7');
    expect(within(log).getByText('asha')).toBeTruthy();
    fireEvent.change(within(log).getByLabelText('Action'), { target: { value: 'price_override' } });
    await within(log).findByText('Price override');
    const sent = bridge.calls.filter((c) => c.cmd === 'get_authorization_log').map((c) => c.args.actionFilter ?? null);
    expect(sent).toEqual([null, 'price_override']);
  });
});

const stockPanel = (itemType: 'all' | 'liquor' | 'non-liquor', onView: (v: string) => void = () => undefined) => (
  <StockPanel
    startDate="2026-03-01"
    endDate="2026-03-07"
    view="overview"
    onView={onView}
    itemType={itemType}
    onItemType={() => undefined}
    openingFilter="all"
    onOpeningFilter={() => undefined}
    foodCost={FIRST_FOOD_COST_CHOICE}
    onFoodCost={() => undefined}
  />
);

const figure = (name: string) => Array.from(screen.getByRole('group', { name }).children, (p) => p.textContent);

describe('the Stock tab', () => {
  it('says when a report cannot be read, and changes view', async () => {
    const views: string[] = [];
    show(stockPanel('all', (v) => views.push(v)), (cmd) => {
      throw `get_stock_items is not available yet (${cmd})`;
    });
    await screen.findByText(/^Error: get_stock_items is not available yet/);
    fireEvent.click(screen.getByRole('tab', { name: 'Opening Balance' }));
    expect(views).toEqual(['opening-balance']);
  });

  // Ten full bottles of gin, then 300 ml poured: 9 sealed and one open with 450 ml, worth 9.6 bottles.
  it('counts and values every item in its cards, and lists the items of the chosen type', async () => {
    const items = [
      { id: 'g', name: 'Gin', sku: 'GIN-1', unit: 'bottle', isLiquor: true, isLowStock: true, currentStock: 10, minimumStock: 12, currentSealedBottles: 9, currentOpenBottles: 1, openBottlesTotalMl: 450, bottleSizeMl: 750, costPerUnit: 900 },
      { id: 'r', name: 'Rice', unit: 'kg', isLiquor: false, isLowStock: false, currentStock: 10, minimumStock: 2, costPerUnit: 80 },
    ];
    const alerts = Array.from({ length: 7 }, (_, n) => ({ id: `a${n}`, stockItemName: 'Gin', message: `alert ${n}`, alertType: 'low_stock_location' }));
    const bridge = show(stockPanel('liquor'), (cmd) => (cmd === 'get_stock_alerts' ? alerts : items));
    await screen.findByText('All Inventory Items (1)');
    expect(figure('Total Items')).toEqual(['Total Items', '2', 'In inventory']);
    expect(figure('Low Stock')).toEqual(['Low Stock', '1', 'Need attention']);
    expect(figure('Active Alerts')).toEqual(['Active Alerts', '7', 'Unresolved']);
    expect(figure('Stock Value')).toEqual(['Stock Value', '₹9,440.00', 'Total inventory value']);
    const liquor = screen.getByRole('table', { name: 'Liquor Items' });
    expect(within(liquor).getAllByRole('row')[1].textContent).toBe('GinGIN-191 (450ml)750ml₹900.00₹8,640.00-Low');
    expect(screen.queryByRole('table', { name: 'Non-Liquor Items' })).toBeNull();
    const low = screen.getByRole('region', { name: 'Low Stock Items' });
    expect(within(low).getByText('(GIN-1)')).toBeTruthy();
    const open = screen.getByRole('region', { name: 'Active Alerts' });
    expect(within(open).getAllByText('Low Stock at Location')).toHaveLength(5);
    expect(within(open).getByText('And 2 more alerts...')).toBeTruthy();
    expect(bridge.calls.find((c) => c.cmd === 'get_stock_items')?.args.filter).toEqual({ isActive: true });
    expect(bridge.calls.find((c) => c.cmd === 'get_stock_alerts')?.args).toMatchObject({ isRead: false, isResolved: false });
  });

  it('lists the first ten low items and counts the rest, and says when nothing is low or alerted', async () => {
    const low = Array.from({ length: 12 }, (_, n) => ({ id: `i${n}`, name: `Item ${n}`, unit: 'kg', isLiquor: false, isLowStock: true, currentStock: 1, minimumStock: 5, costPerUnit: 10 }));
    show(stockPanel('all'), (cmd) => (cmd === 'get_stock_alerts' ? [] : low));
    const card = await screen.findByRole('region', { name: 'Low Stock Items' });
    expect(within(card).getAllByText('Low')).toHaveLength(10);
    expect(within(card).getByText('And 2 more items...')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Active Alerts' })).getByText('No active alerts')).toBeTruthy();
    cleanup();
    show(stockPanel('all'), (cmd) => (cmd === 'get_stock_alerts' ? [] : [{ ...low[0], isLowStock: false }]));
    expect(within(await screen.findByRole('region', { name: 'Low Stock Items' })).getByText('No low stock items')).toBeTruthy();
  });
});

describe('the Aggregator tab', () => {
  const items = Array.from({ length: 22 }, (_, i) => ({ platform: i % 2 ? 'swiggy' : 'zomato', itemName: `Dish ${i + 1}`, quantitySold: 30 - i, revenue: (30 - i) * 100 }));
  const report: AggregatorReport = {
    startDate: '2026-03-06', endDate: '2026-03-07', totalOrders: 5, totalRevenue: 1500, totalCancelled: 1, avgOrderValue: 375,
    byPlatform: [
      { platform: 'zomato', orderCount: 3, revenue: 1000, avgOrderValue: 500, cancelledCount: 1, commissionTotal: 180, netRevenue: 820 },
      { platform: 'swiggy', orderCount: 2, revenue: 500, avgOrderValue: 250, cancelledCount: 0, commissionTotal: 90, netRevenue: 410 },
    ],
    byStatus: [{ status: 'delivered', count: 4 }, { status: 'cancelled', count: 1 }],
    gstSummary: [{ platform: 'zomato', taxExemptOrders: 2, taxExemptValue: 700, taxCollectedOrders: 1, taxCollectedValue: 300, taxCollectedCgst: 7.5, taxCollectedSgst: 7.5 }],
    cancellations: [{ platform: 'zomato', cancelledCount: 1, cancelledAmount: 250 }],
    topItems: items,
    dailyBreakdown: [{ date: '2026-03-06', orderCount: 2, revenue: 600, cancelledCount: 0 }, { date: '2026-03-07', orderCount: 3, revenue: 900, cancelledCount: 1 }],
  };
  const rows = (heading: string) => {
    const part = screen.getByRole('heading', { name: heading }).parentElement as HTMLElement;
    return Array.from(part.querySelectorAll('tbody tr')).map((r) => Array.from(r.querySelectorAll('td')).map((c) => c.textContent));
  };

  it('shows the figures and tables its PDF and Excel hold, for the chosen range', async () => {
    const bridge = show(<AggregatorPanel startDate="2026-03-06" endDate="2026-03-07" />, (cmd) => (cmd === 'get_aggregator_report' ? report : null));
    await screen.findByText('Platform Breakdown');
    expect(bridge.commandCalls().find((c) => c.cmd === 'get_aggregator_report')?.args).toMatchObject({ startDate: '2026-03-06', endDate: '2026-03-07' });
    expect(screen.getByText('Total Revenue').nextSibling?.textContent).toBe('₹1,500.00');
    expect(screen.getByText('Cancelled Orders').nextSibling?.textContent).toBe('1');
    expect(rows('Platform Breakdown')).toEqual([
      ['zomato', '3', '₹1,000.00', '₹500.00', '1', '₹180.00', '₹820.00'],
      ['swiggy', '2', '₹500.00', '₹250.00', '0', '₹90.00', '₹410.00'],
    ]);
    expect(rows('Order Status Distribution')).toEqual([['delivered', '4'], ['cancelled', '1']]);
    expect(rows('GST Section 9(5) Summary')).toEqual([['zomato', '2', '₹700.00', '1', '₹300.00', '₹7.50', '₹7.50']]);
    expect(rows('Cancellations by Platform')).toEqual([['zomato', '1', '₹250.00']]);
    expect(rows('Daily Breakdown')).toEqual([['2026-03-06', '2', '₹600.00', '0'], ['2026-03-07', '3', '₹900.00', '1']]);
    // The best sellers: the first twenty, every one a click away.
    expect(rows('Top 20 of 22 Items by Platform')).toHaveLength(20);
    fireEvent.click(screen.getByRole('button', { name: 'Show all 22 items' }));
    expect(rows('Top Items by Platform').at(-1)).toEqual(['swiggy', 'Dish 22', '9', '₹900.00']);
  });

  it('says there is nothing for a range without platform orders, and says so when the report cannot be read', async () => {
    const empty: AggregatorReport = { ...report, totalOrders: 0, totalRevenue: 0, totalCancelled: 0, avgOrderValue: 0, byPlatform: [], byStatus: [], gstSummary: [], cancellations: [], topItems: [], dailyBreakdown: [] };
    show(<AggregatorPanel startDate="2026-03-06" endDate="2026-03-06" />, (cmd) => (cmd === 'get_aggregator_report' ? empty : null));
    await screen.findByText('Platform Breakdown');
    expect(screen.getAllByText('No data for this period')).toHaveLength(5);
    cleanup();
    show(<AggregatorPanel startDate="2026-03-06" endDate="2026-03-06" />, (cmd) => (cmd === 'get_aggregator_report' ? Promise.reject('Permission denied: report:sales permission required') : null));
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to load the aggregator report');
  });
});
