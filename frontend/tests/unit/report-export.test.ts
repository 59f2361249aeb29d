import { afterEach, describe, expect, it, vi } from 'vitest';
import { read, utils } from 'xlsx';
import type { CashSummary, ConsolidatedZReport, DayEndSummary, Gstr1CreditNote, Gstr1Report, Settings, ZReport } from '@/lib/bindings';
import { runAutoExport } from '@/features/reports/export/auto-export';
import { exportNames } from '@/features/reports/export/catalogue';
import { dayEndCsv, dayEndWorkbook } from '@/features/reports/export/day-end';
import { gstr1Json, gstr1Workbook } from '@/features/reports/export/gstr1';
import { NO_SUPPLY_STATE } from '@/lib/gst-state';
import { saveReportFile, setAutoExportFolder, splitChosenPath } from '@/features/reports/export/save';
import { csvAmount, csvEscape, documentAmount, generatedStamp, percentage, period, reportDate, returnDate, workbookAmount } from '@/features/reports/export/values';
import { consolidatedZReportPdf, consolidatedZReportWorkbook, zReportWorkbook } from '@/features/reports/export/z-report';
import { setSessionTokenSource } from '@/lib/session-token';
import { installFakeBridge } from './fake-bridge';

setSessionTokenSource(() => 'session-token');

const INR = { currency: 'INR', locale: 'en-IN' };

describe('value formats of exported files', () => {
  it.each([
    [2.346, 2.35, 'Rs.2.35', '2.35'],
    [2.345, 2.35, 'Rs.2.35', '2.35'],
    [876.5, 876.5, 'Rs.876.50', '876.50'],
    [123456.5, 123456.5, 'Rs.1,23,456.50', '123456.50'],
    [0, 0, 'Rs.0.00', '0.00'],
  ])('%s reads %s in a workbook, %s in a PDF and %s in CSV', (value, workbook, pdf, csv) => {
    expect(workbookAmount(value)).toBe(workbook);
    expect(documentAmount(value, INR)).toBe(pdf);
    expect(csvAmount(value)).toBe(csv);
  });

  it('uses the document symbol of the currency, and its code where there is none', () => {
    expect(documentAmount(5, { currency: 'USD', locale: 'en-US' })).toBe('$5.00');
    expect(documentAmount(5, { currency: 'EUR', locale: 'en-US' })).toBe('EUR5.00');
    expect(documentAmount(5, { currency: 'CHF', locale: 'en-US' })).toBe('CHF5.00');
  });

  it.each([
    ['2026-03-07', '07 Mar 2026'],
    ['2026-3-7', '07 Mar 2026'],
    ['07/03/2026', '07/03/2026'],
    ['2026-13-01', '2026-13-01'],
  ])('report date %s reads %s', (text, shown) => expect(reportDate(text)).toBe(shown));

  it('writes periods, stamps, percentages and return dates', () => {
    expect(period('2026-03-01', '2026-03-07')).toBe('01 Mar 2026 to 07 Mar 2026');
    expect(generatedStamp(new Date(2026, 2, 14, 19, 5))).toBe('14 Mar 2026, 19:05');
    expect(percentage(12.345)).toBe('12.3%');
    expect(percentage(12.345, 2)).toBe('12.35%');
    expect(returnDate('2026-03-07')).toBe('07-03-2026');
  });

  it.each([
    ['', ''],
    [null, ''],
    ['Staff meal', 'Staff meal'],
    ['Burnt, reheated', '"Burnt, reheated"'],
    ['Said "cold"', '"Said ""cold"""'],
    ['two\nlines', '"two\nlines"'],
  ])('CSV field %j is written %j', (value, written) => expect(csvEscape(value)).toBe(written));
});

describe('file names of the catalogue', () => {
  it.each([
    [exportNames.dayEnd('2026-03-14'), 'day-end-report-2026-03-14'],
    [exportNames.sales('2026-03-01', '2026-03-14'), 'sales-report-2026-03-01-to-2026-03-14'],
    [exportNames.salesPdf('2026-03-14', '2026-03-14'), 'sales-report-2026-03-14'],
    [exportNames.salesPdf('2026-03-01', '2026-03-14'), 'sales-report-2026-03-01-to-2026-03-14'],
    [exportNames.itemSales('2026-03-14', '2026-03-14'), 'item-sales-report-2026-03-14-to-2026-03-14'],
    [exportNames.itemSalesPdf('2026-03-14', '2026-03-14'), 'item-sales-report-2026-03-14'],
    [exportNames.tax('2026-03-01', '2026-03-14'), 'tax-report-2026-03-01-to-2026-03-14'],
    [exportNames.tables('2026-03-01', '2026-03-14'), 'table-report-2026-03-01-to-2026-03-14'],
    [exportNames.cashDrawer('2026-03-01', '2026-03-14'), 'cash-drawer-report-2026-03-01-to-2026-03-14'],
    [exportNames.discounts('2026-03-01', '2026-03-14'), 'discount-report-2026-03-01-to-2026-03-14'],
    [exportNames.staff('2026-03-01', '2026-03-14'), 'staff-report-2026-03-01-to-2026-03-14'],
    [exportNames.kotTiming('2026-03-01', '2026-03-14'), 'kot-timing-report-2026-03-01-to-2026-03-14'],
    [exportNames.inventory('2026-03-01', '2026-03-14'), 'inventory-report-2026-03-01-to-2026-03-14'],
    [exportNames.stockMovement('2026-03-01', '2026-03-14'), 'stock-movement-report-2026-03-01-to-2026-03-14'],
    [exportNames.stockOverview(), 'stock-overview-report'],
    [exportNames.openingBalance(), 'opening-balance-report'],
    [exportNames.wastage('2026-03-14', '2026-03-14'), 'wastage-report-2026-03-14'],
    [exportNames.wastage('2026-03-01', '2026-03-14'), 'wastage-report-2026-03-01-to-2026-03-14'],
    [exportNames.creditNotes('2026-03-01', '2026-03-14'), 'credit-note-report-2026-03-01-to-2026-03-14'],
    [exportNames.liquorStock('2026-03-01', '2026-03-14'), 'liquor-stock-report-2026-03-01-to-2026-03-14'],
    [exportNames.exciseRegister('2026-03-14'), 'excise-daily-stock-register-2026-03-14'],
    [exportNames.barSync('2026-03-01', '2026-03-14'), 'bar-sync-report-2026-03-01-to-2026-03-14'],
    [exportNames.aggregator('2026-03-01', '2026-03-14'), 'aggregator-report-2026-03-01-to-2026-03-14'],
    [exportNames.settlements('2026-03-01', '2026-03-14'), 'settlement-report-2026-03-01-to-2026-03-14'],
    [exportNames.zReport('2026-03-14'), 'z-report-2026-03-14'],
    [exportNames.consolidatedZReport('2026-03-14'), 'consolidated-z-report-2026-03-14'],
    [exportNames.gstr1('032026'), 'gstr1-032026'],
  ])('%s', (name, expected) => expect(name).toBe(expected));
});

function summary(over: Partial<DayEndSummary> = {}): DayEndSummary {
  return {
    date: '2026-03-07', totalOrders: 3, completedOrders: 2, cancelledOrders: 1, heldOrders: 4, activeOrders: 0, grossSales: 1575, subtotal: 1500,
    serviceChargeCollected: 0, packagingChargeCollected: 0, discounts: 100, manualDiscounts: 100, offerDiscounts: 0, netSales: 1400,
    taxCollected: 75, cgst: 37.5, sgst: 37.5, vatCollected: 0, roundOffTotal: 0, foodSubtotal: 1500, liquorSubtotal: 0,
    taxRegime: 'india_gst', taxComponents: [], ...over,
  };
}

function sheetRows(bytes: Uint8Array, sheet: string): unknown[][] {
  const book = read(bytes, { type: 'array' });
  return utils.sheet_to_json(book.Sheets[sheet], { header: 1, defval: null }) as unknown[][];
}

type Figure = readonly unknown[];

/** A section's sums as a person checks them with a pen: the unindented lines down to `closing` make it by their signs,
 *  and a line's parts (indented one step under it) make that line. */
function expectAddsUp(lines: readonly Figure[], closing: string) {
  const depth = (label: string) => label.length - label.trimStart().length;
  const end = lines.findIndex(([l]) => l === closing);
  expect(end, `${closing} in ${JSON.stringify(lines)}`).toBeGreaterThan(0);
  const body = lines.slice(0, end).map(([l, v]) => [String(l), Number(v)] as const);
  expect(body.filter(([l]) => depth(l) === 0).reduce((t, [, v]) => t + v, 0), closing).toBeCloseTo(Number(lines[end][1]), 2);
  body.forEach(([label, value], i) => {
    const parts: number[] = [];
    for (let j = i + 1; j < body.length && depth(body[j][0]) > depth(label); j += 1) {
      if (depth(body[j][0]) === depth(label) + 2) parts.push(body[j][1]);
    }
    if (parts.length > 0) expect(parts.reduce((t, v) => t + v, 0), label).toBeCloseTo(value, 2);
  });
}

/** The lines of one section of a workbook's sheet or a CSV file: the rows under its title and its column heads. */
function section(rows: readonly Figure[], title: string): Figure[] {
  const at = rows.findIndex(([l]) => l === title);
  expect(at, title).toBeGreaterThanOrEqual(0);
  const after = rows.slice(at + 2);
  const stop = after.findIndex(([l]) => l === null || l === '' || l === undefined);
  return stop < 0 ? after : after.slice(0, stop);
}

const csvRows = (text: string): Figure[] => text.split('\n').map((line) => {
  const [label, value] = line.split(',');
  return [label, value === undefined ? undefined : Number(value)] as const;
});

// A float of 1,000, 200 put in and 50 taken out beside the sales' 1,808: 2,958 in the drawer.
const DRAWER: CashSummary = { totalCashReceived: 2000, totalChangeGiven: 150, cashRefunds: 42, netCash: 1808, openingCash: 1000, cashIn: 200, cashOut: 50, expectedCash: 2958, cashBeforeFirstShift: 0 };

describe('day-end files', () => {
  it('writes the CSV lines, each signed as it moves the net, the discount rows named for CSV and the drawer, with no blank line at the end', () => {
    expect(dayEndCsv(summary({ grossSales: 1575.004 }), DRAWER)).toBe(
      [
        'Day End Report', 'Date,2026-03-07', '', 'Order Summary', 'Metric,Value', 'Total Orders,3', 'Completed Orders,2', 'Cancelled/Full Refunds,1',
        'Held Orders,4', '', 'Financial Summary', 'Metric,Amount', 'Gross Sales,1575.00', '  Subtotal,1500.00', '  Tax,75.00', '    CGST,37.50',
        '    SGST,37.50', 'Less Tax,-75.00', 'Discounts,-100.00', '  Staff/Manual Discounts,-100.00', 'Net Sales,1400.00', '',
        'Cash Drawer Summary', 'Metric,Amount', 'Net Cash Sales,1808.00', '  Cash Received,2000.00', '  Change Given,-150.00', '  Cash Refunds,-42.00',
        'Opening Cash,1000.00', 'Cash In,200.00', 'Cash Out,-50.00', 'Expected Cash in Drawer,2958.00',
      ].join('\n'),
    );
    expect(dayEndCsv(summary())).not.toContain('Cash Drawer Summary');
  });

  // Days of other shapes: food and drink blocks once liquor was sold, charges, a round-off down and offers, another regime's tax.
  it.each([
    ['a GST day', {}],
    ['a day with liquor', { subtotal: 1500, foodSubtotal: 1000, liquorSubtotal: 500, taxCollected: 50, cgst: 25, sgst: 25, vatCollected: 50, grossSales: 1600, netSales: 1400 }],
    ['a day with charges, a round-off and offers', { serviceChargeCollected: 75, packagingChargeCollected: 20, roundOffTotal: -0.5, grossSales: 1669.5, discounts: 150, offerDiscounts: 50, netSales: 1444.5 }],
    ['a day under another regime', { taxRegime: 'uae_vat', cgst: 0, sgst: 0, taxComponents: [{ componentCode: 'VAT', componentName: 'VAT', rate: 5, totalTaxable: 1500, totalAmount: 75 }] }],
  ] as [string, Partial<DayEndSummary>][])('adds up on %s, in the workbook and in the CSV file', (_, over) => {
    const day = summary(over);
    for (const rows of [sheetRows(dayEndWorkbook(day, { money: INR }, DRAWER).bytes(), 'Summary') as Figure[], csvRows(dayEndCsv(day, DRAWER))]) {
      const sales = section(rows, 'Financial Summary');
      expectAddsUp(sales, 'Net Sales');
      expect(sales.map(([l]) => l)).toContain('Less Tax');
      expectAddsUp(section(rows, 'Cash Drawer Summary'), 'Expected Cash in Drawer');
    }
  });

  it('splits food and drinks once liquor was sold', () => {
    const text = dayEndCsv(summary({ liquorSubtotal: 500, vatCollected: 50, foodSubtotal: 1000 }));
    expect(text).toContain('  Food & Beverages,1075.00\n    Subtotal,1000.00\n    CGST,37.50\n    SGST,37.50\n  Alcoholic Drinks,550.00\n    Subtotal,500.00\n    VAT,50.00');
  });

  it('opens the workbook with the restaurant heading and lists tax components under another regime', () => {
    const book = dayEndWorkbook(
      summary({ taxRegime: 'simple_vat', taxComponents: [{ componentCode: 'VAT', componentName: 'VAT', rate: 5, totalTaxable: 1500, totalAmount: 75 }] }),
      { heading: { restaurantName: 'Spice Route', gstNumber: '29ABCDE1234F1Z5', phone: '98450' }, money: INR },
    );
    const rows = sheetRows(book.bytes(), 'Summary');
    expect(rows.slice(0, 5)).toEqual([['Spice Route', null], ['GSTIN: 29ABCDE1234F1Z5 | Phone: 98450', null], [null, null], ['Day End Report', null], ['07 Mar 2026', null]]);
    expect(rows).toContainEqual(['    VAT (5%)', 75]);
    expect(rows).toContainEqual(['Held Orders', 4]);
  });

  it('starts at the title without a restaurant name', () => {
    expect(sheetRows(dayEndWorkbook(summary(), { money: INR }).bytes(), 'Summary')[0]).toEqual(['Day End Report', null]);
  });
});

describe('Z report workbook', () => {
  it('leaves out a payment breakdown that is not JSON and keeps the cash reconciliation', () => {
    const z = { reportDate: '2026-03-07', terminalId: 'T1', paymentBreakdown: '{not json', shiftBreakdown: null, declaredCash: 1000, cashVariance: -20,
      expectedCash: 1020, openingCash: 0, cashInTotal: 0, cashOutTotal: 0, status: 'closed', amendmentCount: 0, closedByName: 'owner', closedAt: '2026-03-07 23:00:00' } as unknown as ZReport;
    const rows = sheetRows(zReportWorkbook({ ...emptyZ(), ...z }, { money: INR }).bytes(), 'Summary').map((r) => r[0]);
    expect(rows).not.toContain('Payment Breakdown');
    expect(rows).toEqual(expect.arrayContaining(['Terminal', 'Cash Reconciliation', 'Declared Cash', 'Variance', 'Closed By']));
  });

  it("lists the notes at the value the return files and a refunded bill's round-off on its own line", () => {
    // A bill of 560 + 28 rounded up 0.20 to 588.20, refunded whole the next day: its note's value is 560.
    const z = { reportDate: '2026-03-08', paymentBreakdown: '{}', shiftBreakdown: null, declaredCash: null, cashVariance: null, netSales: 1000, taxTotal: 50,
      refundsOffSalesCount: 1, refundsOffSalesAmount: 588.2, refundTaxTotal: 28, refundsOffSalesRoundOff: 0.2, netAfterRefunds: 439.8, taxAfterRefunds: 22, status: 'open' } as unknown as ZReport;
    const notes = section(sheetRows(zReportWorkbook({ ...emptyZ(), ...z }, { money: INR }).bytes(), 'Summary') as Figure[], 'Credit Notes');
    expect(notes.slice(0, 4)).toEqual([['Net Sales', 1000], ['Notes Before Tax (1)', -560], ["Notes' Round Off", -0.2], ['Net After Refunds', 439.8]]);
    expectAddsUp(notes.slice(0, 4), 'Net After Refunds');
  });

  it('lists every section as the printed Z does, each adding up to the line that closes it', () => {
    // Subtotal 2400 with 120 of GST, rounded down 0.05: gross 2519.95; 50 off by hand: net 2349.95, 30 of it paid with
    // points. A partial cash refund of 157.50 (7.50 of it tax); a float of 500, 200 put in and the milk bought from the drawer.
    const z = { reportDate: '2026-03-07', paymentBreakdown: '{"cash":2000,"upi":439.95}', paymentRefundBreakdown: '{"cash":157.5}', shiftBreakdown: null, declaredCash: null, cashVariance: null,
      grossSales: 2519.95, subtotal: 2400, taxTotal: 120, cgstTotal: 60, sgstTotal: 60, vatTotal: 0, roundOffTotal: -0.05, discountTotal: 50, manualDiscountTotal: 50,
      netSales: 2349.95, loyaltyRedemptionTotal: 30, refundCount: 1, refundAmount: 157.5, refundsOffSalesCount: 1, refundsOffSalesAmount: 157.5, refundTaxTotal: 7.5,
      netAfterRefunds: 2199.95, taxAfterRefunds: 112.5,
      openingCash: 500, cashSalesTotal: 2000, cashRefundTotal: 157.5, cashInTotal: 200, cashOutTotal: 50, expectedCash: 2492.5, status: 'open' } as unknown as ZReport;
    const rows = sheetRows(zReportWorkbook({ ...emptyZ(), ...z }, { money: INR }).bytes(), 'Summary') as Figure[];
    const sales = section(rows, 'Sales Summary');
    expect(sales).toEqual([['Gross Sales', 2519.95], ['  Subtotal', 2400], ['  Tax', 120], ['    CGST', 60], ['    SGST', 60], ['  Round Off', -0.05],
      ['Less Tax', -120], ['Discounts', -50], ['  Staff/Manual', -50], ['Net Sales', 2349.95], ['  Paid with Points', 30]]);
    expectAddsUp(sales, 'Net Sales');
    // The credit notes as two sums: the net less the notes before their tax, the tax less theirs.
    const notes = section(rows, 'Credit Notes');
    expect(notes).toEqual([['Net Sales', 2349.95], ['Notes Before Tax (1)', -150], ['Net After Refunds', 2199.95], ['Tax', 120], ['Tax Reversed', -7.5], ['Tax After Refunds', 112.5]]);
    expectAddsUp(notes.slice(0, 3), 'Net After Refunds');
    expectAddsUp(notes.slice(3), 'Tax After Refunds');
    const cash = section(rows, 'Cash Reconciliation');
    expect(cash.map(([l]) => l)).toEqual(['Opening Cash', 'Cash Sales', 'Cash Refunds', 'Cash In', 'Cash Out', 'Expected Cash']);
    expectAddsUp(cash, 'Expected Cash');
    // The cash as taken, given back and kept, closing on what was kept: the bills after their notes, less the points.
    const payments = section(rows, 'Payment Breakdown');
    expect(payments).toEqual([['Cash', 2000], ['  Refunded', -157.5], ['  Net', 1842.5], ['UPI', 439.95], ['Total Taken', 2439.95], ['Total Refunded', -157.5], ['Net Received', 2282.45]]);
    expect(2199.95 + 112.5 - 30).toBeCloseTo(2282.45, 2);
  });

  it("lists each shift's takings and the refunds it paid back, which add up to the payment breakdown", () => {
    // The first shift sold 426 in cash and 352 by card; the second 74 in cash and paid 352 back in cash.
    const shiftBreakdown = JSON.stringify([
      { staffName: 'Asha', startTime: '10:00', endTime: '14:00', totalOrders: 3, totalSales: 778, cashVariance: 0, paymentBreakdown: { card: 352, cash: 426 } },
      { staffName: 'Ravi', startTime: '14:05', endTime: '22:00', totalOrders: 1, totalSales: 74, cashVariance: 0, paymentBreakdown: { cash: 74 }, refundBreakdown: { cash: 352 } },
    ]);
    const z = { reportDate: '2026-03-07', paymentBreakdown: '{"card":352,"cash":500}', paymentRefundBreakdown: '{"cash":352}', shiftBreakdown, declaredCash: null, status: 'open' } as unknown as ZReport;
    const rows = sheetRows(zReportWorkbook({ ...emptyZ(), ...z }, { money: INR }).bytes(), 'Summary');
    const start = rows.findIndex((r) => r[0] === 'Shift Breakdown');
    const lines = rows.slice(start + 2, start + 8).map((r) => [r[0], r[1], r[3]]);
    expect(lines).toEqual([
      ['Asha', '10:00 - 14:00', 778],
      ['', '  card', 352],
      ['', '  cash', 426],
      ['Ravi', '14:05 - 22:00', 74],
      ['', '  cash', 74],
      ['', '  cash refunded', -352],
    ]);
    const cashOfShifts = lines.filter((l) => String(l[1]).startsWith('  cash')).reduce((t, l) => t + Number(l[2]), 0);
    expect(cashOfShifts).toBe(500 - 352);
  });

  it('leaves the credit notes and the unmoved parts of the cash out of a day without them', () => {
    const rows = sheetRows(zReportWorkbook({ ...emptyZ(), reportDate: '2026-03-07', paymentBreakdown: '{}', shiftBreakdown: null, declaredCash: null, status: 'open' } as ZReport, { money: INR }).bytes(), 'Summary').map((r) => r[0]);
    expect(rows).not.toContain('Credit Notes');
    expect(rows).not.toContain('Cash Sales');
    expect(rows).not.toContain('Cash Refunds');
    expect(rows).toEqual(expect.arrayContaining(['Opening Cash', 'Expected Cash']));
  });

  it('writes a negative amount of a PDF with its sign before the symbol, as the paper does', () => {
    expect(documentAmount(-157.5, INR)).toBe('-Rs.157.50');
    expect(documentAmount(-0.004, INR)).toBe('Rs.0.00');
  });

  it('adds up the consolidated sales, notes, payments and the drawers\u2019 cash by their signs, as each terminal\u2019s Z', () => {
    // A partial refund of 105 (5 of it tax) in cash and one of 315 by UPI, whose whole refund of 210 is out of the
    // sales already: the methods as taken, less what each gave back, close on the bills less the notes off them.
    const r: ConsolidatedZReport = { reportDate: '2026-03-07', currencySymbol: '₹', totalOrders: 9, completedOrders: 8, cancelledOrders: 1, grossSales: 3150.5, subtotal: 3000, serviceChargeTotal: 0,
      packagingChargeTotal: 0, discountTotal: 150, netSales: 2850.5, taxTotal: 150, cgstTotal: 75, sgstTotal: 75, vatTotal: 0, roundOffTotal: 0.5, foodSubtotal: 3000, liquorSubtotal: 0,
      refundsOffSalesCount: 2, refundsOffSalesAmount: 210, refundTaxTotal: 10, refundsOffSalesRoundOff: 0, netAfterRefunds: 2650.5, taxAfterRefunds: 140,
      paymentBreakdown: '{"cash":2200,"upi":1010.5}', paymentRefundBreakdown: '{"cash":105,"upi":315}',
      invoicesDatedApart: [{ invoiceDate: '2026-03-06', bills: 2, value: 420, tax: 20, firstSerial: 'T1-260306-031', lastSerial: 'T1-260306-032', returnPeriod: '03-2026', financialYear: '2025-26', otherMonth: false, otherFinancialYear: false }],
      totalOpeningCash: 1000, totalCashSales: 2200, totalCashRefunds: 105, totalExpectedCash: 3155, totalDeclaredCash: 0, totalCashVariance: 0, totalCashIn: 100, totalCashOut: 40, totalCashBeforeFirstShift: 0, terminalSummaries: [],
      allTerminalsClosed: false, terminalsCount: 2, closedTerminalsCount: 1 };
    const rows = sheetRows(consolidatedZReportWorkbook(r, { money: INR }).bytes(), 'Summary') as Figure[];
    expectAddsUp(section(rows, 'Sales Summary'), 'Net Sales');
    const notes = section(rows, 'Credit Notes');
    expect(notes).toEqual([['Net Sales', 2850.5], ['Notes Before Tax (2)', -200], ['Net After Refunds', 2650.5], ['Tax', 150], ['Tax Reversed', -10], ['Tax After Refunds', 140]]);
    expectAddsUp(notes.slice(0, 3), 'Net After Refunds');
    expectAddsUp(notes.slice(3), 'Tax After Refunds');
    const payments = section(rows, 'Payment Breakdown');
    expect(payments).toEqual([['Cash', 2200], ['  Refunded', -105], ['  Net', 2095], ['UPI', 1010.5], ['  Refunded', -315], ['  Net', 695.5], ['Total Taken', 3210.5], ['Total Refunded', -420], ['Net Received', 2790.5]]);
    expect(r.grossSales - r.discountTotal - r.refundsOffSalesAmount).toBeCloseTo(2790.5, 2);
    // Two bills rung up after midnight of the 6th, before the day's start hour: in these sales, filed on the 6th.
    expect(sheetRows(consolidatedZReportWorkbook(r, { money: INR }).bytes(), 'Invoiced on Another Date').slice(1)).toEqual([
      ['06 Mar 2026', 2, 'T1-260306-031 to T1-260306-032', 420, 20, 'Same month: return 03-2026'],
    ]);
    expect(consolidatedZReportPdf(r, { money: INR }).bytes().length).toBeGreaterThan(0);
    const cash = section(rows, 'Cash Summary');
    expect(cash).toEqual([['Total Opening Cash', 1000], ['Cash Sales less Refunds', 2095], ['Total Cash In', 100], ['Total Cash Out', -40], ['Total Expected Cash', 3155]]);
    expectAddsUp(cash, 'Total Expected Cash');
  });
});

function emptyZ(): ZReport {
  const numbers = ['openingCash', 'closingCash', 'totalOrders', 'completedOrders', 'cancelledOrders', 'voidCount', 'refundCount', 'refundAmount', 'grossSales', 'subtotal',
    'serviceChargeTotal', 'packagingChargeTotal', 'discountTotal', 'manualDiscountTotal', 'offerDiscountTotal', 'loyaltyRedemptionTotal', 'netSales', 'taxTotal', 'cgstTotal',
    'sgstTotal', 'directOrderTax', 'aggregatorOrderTax', 'exemptOrderCount', 'exemptOrderAmount', 'vatTotal', 'roundOffTotal', 'foodSubtotal', 'liquorSubtotal', 'expectedCash', 'amendmentCount', 'cashInTotal', 'cashOutTotal', 'cashSalesTotal', 'cashRefundTotal', 'refundTaxTotal',
    'netAfterRefunds', 'taxAfterRefunds', 'cashBeforeFirstShift', 'refundsOffSalesCount', 'refundsOffSalesAmount', 'refundsOffSalesRoundOff'];
  return Object.fromEntries(numbers.map((k) => [k, 0])) as unknown as ZReport;
}

function note(over: Partial<Gstr1CreditNote>): Gstr1CreditNote {
  return { creditNoteNumber: 'CN-1', originalOrderNumber: 'O-1', reason: 'r', taxableValue: 1000, cgst: 25, sgst: 25, vat: 0, totalAmount: 1050,
    issuedDate: '2026-03-07 12:00:00', recipientGstin: null, noteType: 'B2CS', originalInvoiceSerial: 'T1-260305-018', originalInvoiceDate: '2026-03-05',
    items: [{ taxRate: 5, taxableValue: 1000, cgst: 25, sgst: 25 }], ...over };
}

function gstr1(over: Partial<Gstr1Report> = {}): Gstr1Report {
  return { gstin: '29ABCDE1234F1Z5', period: '032026', b2b: [], b2cs: [], hsn: [], hsnB2b: [], hsnB2c: [], creditNotes: [], docSummary: [], totalTaxableValue: 1000.004,
    totalTax: 50.001, totalCgst: 25, totalSgst: 25, totalInvoices: 1, ...over };
}

describe('GSTR-1 files', () => {
  const line = (n: number) => ({ customerGstin: '27AAAAA0000A1Z5', invoiceNumber: 'INV-7', invoiceDate: '2026-03-07', taxableValue: 100 * n, taxRate: 5,
    cgst: 2.5 * n, sgst: 2.5 * n, invoiceValue: 630 });

  it('groups B2B lines by buyer and invoice and numbers the items', () => {
    const json = gstr1Json(gstr1({ b2b: [line(1), line(2), line(3)] }), null) as { b2b: { ctin: string; inv: { inum: string; idt: string; pos: string; itms: { num: number }[] }[] }[] };
    expect(json.b2b).toHaveLength(1);
    expect(json.b2b[0].ctin).toBe('27AAAAA0000A1Z5');
    expect(json.b2b[0].inv).toHaveLength(1);
    // No state is set: the place of supply is the GST number's state, 29.
    expect(json.b2b[0].inv[0]).toMatchObject({ inum: 'INV-7', idt: '07-03-2026', val: 630, pos: '29', rchrg: 'N', inv_typ: 'R' });
    expect(json.b2b[0].inv[0].itms.map((i) => i.num)).toEqual([1, 2, 3]);
    expect(json.b2b[0].inv[0].itms[1]).toEqual({ num: 2, itm_det: { rt: 5, txval: 200, camt: 5, samt: 5, iamt: 0, csamt: 0 } });
    expect(sheetRows(gstr1Workbook(gstr1({ b2b: [line(1), line(2), line(3)] }), null).bytes(), 'B2B').slice(3)).toHaveLength(3);
  });

  it('writes only the present tables, in order, and no turnover that no setting holds', () => {
    // `gt` is the previous year's turnover, not this period's sales.
    expect(Object.keys(gstr1Json(gstr1(), '29'))).toEqual(['gstin', 'fp']);
    expect(gstr1Workbook(gstr1(), null).sheetNames).toEqual(['Summary']);
    const full = gstr1Json(
      gstr1({
        period: '042025',
        b2cs: [{ taxRate: 5, taxableValue: 10, cgst: 0.25, sgst: 0.25 }],
        hsn: [{ hsnCode: '9963', description: 'Food', uqc: 'NOS', quantity: 3, taxableValue: 10, taxRate: 5, cgst: 0.25, sgst: 0.25, totalTax: 0.5 }],
        creditNotes: [note({ noteType: 'B2B', recipientGstin: '27B' })],
        docSummary: [{ docType: 'Invoices', fromNumber: '1', toNumber: '9', totalCount: 9, cancelledCount: 1, netIssued: 8 }],
      }),
      '29',
    );
    expect(Object.keys(full)).toEqual(['gstin', 'fp', 'b2cs', 'cdnr', 'hsn', 'doc_issue']);
    expect(full.b2cs).toEqual([{ sply_ty: 'INTRA', rt: 5, typ: 'OE', pos: '29', txval: 10, camt: 0.25, samt: 0.25, iamt: 0, csamt: 0 }]);
    expect((full.hsn as { data: unknown[] }).data[0]).toMatchObject({ num: 1, hsn_sc: '9963', desc: '9963', uqc: 'NOS', qty: 3, val: 10.5 });
    expect(full.doc_issue).toEqual({ doc_det: [{ doc_num: 1, docs: [{ num: 1, from: '1', to: '9', totnum: 9, cancel: 1, net_issue: 8 }] }] });
    expect(full.cdnr).toEqual([{ ctin: '27B', nt: [{ ntty: 'C', nt_num: 'CN-1', nt_dt: '07-03-2026', val: 1050, pos: '29', rchrg: 'N', inv_typ: 'R',
      itms: [{ num: 1, itm_det: { rt: 5, txval: 1000, camt: 25, samt: 25, iamt: 0, csamt: 0 } }] }] }]);
  });

  it('writes every amount of the upload file to the paisa, whatever the sums carried', () => {
    const noisy = gstr1Json(
      gstr1({
        period: '042025',
        b2b: [{ ...line(1), taxableValue: 308.88000000000005, cgst: 7.720000000000001, sgst: 7.72, invoiceValue: 324.32000000000005 }],
        b2cs: [{ taxRate: 5, taxableValue: 51806.1, cgst: 1295.2299999999998, sgst: 1295.2500000000002 }],
        hsn: [{ hsnCode: '996331', description: '996331', uqc: 'NOS', quantity: 3, taxableValue: 52114.979999999996, taxRate: 5, cgst: 1302.95,
          sgst: 1302.9699999999998, totalTax: 2605.92 }],
        creditNotes: [note({ noteType: 'B2B', recipientGstin: '27B', items: [{ taxRate: 5, taxableValue: 560.0000000000001, cgst: 15.399999999999999, sgst: 15.4 }] })],
      }),
      '29',
    );
    const amounts: number[] = [];
    const walk = (v: unknown, key = '') => {
      if (typeof v === 'number' && !['rt', 'num', 'qty', 'doc_num', 'totnum', 'cancel', 'net_issue'].includes(key)) amounts.push(v);
      else if (v && typeof v === 'object') for (const [k, inner] of Object.entries(v)) walk(inner, Array.isArray(v) ? key : k);
    };
    walk(noisy);
    expect(amounts.length).toBeGreaterThan(15);
    for (const a of amounts) expect(Math.abs(a * 100 - Math.round(a * 100))).toBeLessThan(1e-6);
    expect(JSON.stringify(noisy)).not.toMatch(/\d\.\d{3,}/);
  });

  it('files Table 12 by supply from the May 2025 period on, each part the sum of its tables; an earlier period keeps one table', () => {
    const hsn = (code: string, rate: number, taxable: number, quantity: number, uqc = 'NA') => ({
      hsnCode: code, description: code, uqc, quantity, taxableValue: taxable, taxRate: rate, cgst: (taxable * rate) / 200, sgst: (taxable * rate) / 200, totalTax: (taxable * rate) / 100 });
    // A registered buyer's two bills at 5 % (300) and a Cooler at 12 % (goods, 200), one of its 5 % dishes given back
    // on a note (50); the walk-ins' 5 % dishes net of their notes (400).
    const report = gstr1({
      b2b: [{ ...line(1), invoiceNumber: 'T1-250602-001' }, { ...line(2), invoiceNumber: 'T1-250602-002' }, { ...line(2), invoiceNumber: 'T1-250602-002', taxRate: 12, cgst: 12, sgst: 12 }],
      b2cs: [{ taxRate: 5, taxableValue: 400, cgst: 10, sgst: 10 }],
      creditNotes: [note({ noteType: 'B2B', recipientGstin: '27AAAAA0000A1Z5', items: [{ taxRate: 5, taxableValue: 50, cgst: 1.25, sgst: 1.25 }] })],
      hsnB2b: [hsn('220210', 12, 200, 1, 'NOS'), hsn('996331', 5, 250, 0)],
      hsnB2c: [hsn('996331', 5, 400, 0)],
      hsn: [hsn('220210', 12, 200, 1, 'NOS'), hsn('996331', 5, 650, 0)],
    });
    type Entry = { num: number; hsn_sc: string; uqc: string; qty: number; rt: number; txval: number; camt: number; samt: number };
    const byRate = (entries: Entry[]) => entries.reduce<Record<number, number>>((t, e) => ({ ...t, [e.rt]: (t[e.rt] ?? 0) + e.txval }), {});
    for (const period of ['052025', '032026']) {
      const split = gstr1Json({ ...report, period }, '27').hsn as Record<string, Entry[]>;
      expect(Object.keys(split)).toEqual(['hsn_b2b', 'hsn_b2c']);
      expect(byRate(split.hsn_b2b)).toEqual({ 5: 300 - 50, 12: 200 });
      expect(byRate(split.hsn_b2c)).toEqual({ 5: 400 });
      // A service is filed under "NA" with no quantity, goods by their count; each part numbers its own rows.
      expect(split.hsn_b2b.map((e) => [e.num, e.hsn_sc, e.uqc, e.qty])).toEqual([[1, '220210', 'NOS', 1], [2, '996331', 'NA', 0]]);
      expect(split.hsn_b2c.map((e) => e.num)).toEqual([1]);
      expect(gstr1Workbook({ ...report, period }, '27').sheetNames).toEqual(['Summary', 'B2B', 'B2CS', 'HSN B2B', 'HSN B2C', 'CDNR']);
    }
    // Before May 2025 the portal takes the one table, of both supplies together.
    for (const period of ['042025', '122024']) {
      const whole = gstr1Json({ ...report, period }, '27').hsn as Record<string, Entry[]>;
      expect(Object.keys(whole)).toEqual(['data']);
      expect(byRate(whole.data)).toEqual({ 5: 650, 12: 200 });
      expect(gstr1Workbook({ ...report, period }, '27').sheetNames).toEqual(['Summary', 'B2B', 'B2CS', 'HSN Summary', 'CDNR']);
    }
    // A part with no rows is left out, not written empty.
    expect(Object.keys(gstr1Json({ ...report, period: '052025', hsnB2c: [] }, '27').hsn as object)).toEqual(['hsn_b2b']);
  });

  it("files no unregistered buyer's note on its own, of any value: the B2C supplies it came off stand net of it", () => {
    const notes = [note({ creditNoteNumber: 'small', totalAmount: 105 }), note({ creditNoteNumber: 'large', totalAmount: 300000 })];
    const json = gstr1Json(gstr1({ creditNotes: notes }), '');
    expect(Object.keys(json)).toEqual(['gstin', 'fp']);
    expect(gstr1Workbook(gstr1({ creditNotes: notes }), '').sheetNames).toEqual(['Summary']);
  });

  it('lists a note one item per rate, each citing its invoice, and no rate of its own', () => {
    const twoRates = note({
      noteType: 'B2B',
      recipientGstin: '27AAAAA0000A1Z5',
      taxableValue: 500,
      cgst: 17.75,
      sgst: 17.75,
      totalAmount: 535.5,
      items: [
        { taxRate: 5, taxableValue: 350, cgst: 8.75, sgst: 8.75 },
        { taxRate: 12, taxableValue: 150, cgst: 9, sgst: 9 },
      ],
    });
    const json = gstr1Json(gstr1({ creditNotes: [twoRates] }), '29') as { cdnr: { nt: { itms: { num: number; itm_det: { rt: number; txval: number; camt: number } }[] }[] }[] };
    expect(json.cdnr[0].nt[0].itms.map((i) => [i.num, i.itm_det.rt, i.itm_det.txval, i.itm_det.camt])).toEqual([
      [1, 5, 350, 8.75],
      [2, 12, 150, 9],
    ]);
    const rows = sheetRows(gstr1Workbook(gstr1({ creditNotes: [twoRates], totalTax: 100 }), '29').bytes(), 'CDNR').slice(3);
    // Invoice No., Invoice Date, Tax Rate (%), Taxable Value, CGST of each row.
    expect(rows.map((r) => [r[8], r[9], r[10], r[11], r[12]])).toEqual([
      ['T1-260305-018', '05-03-2026', 5, 350, 8.75],
      ['T1-260305-018', '05-03-2026', 12, 150, 9],
    ]);
    const summary = sheetRows(gstr1Workbook(gstr1({ creditNotes: [twoRates], totalTax: 100 }), '29').bytes(), 'Summary');
    expect(summary.find((r) => r[0] === 'CDNR Tax')?.[1]).toBe(35.5);
    expect(summary.find((r) => r[0] === 'Net Tax')?.[1]).toBe(64.5);
  });

  it('takes the state from the settings, else from the GST number, and writes no file without either', () => {
    const b2cs = [{ taxRate: 5, taxableValue: 10, cgst: 0.25, sgst: 0.25 }];
    expect((gstr1Json(gstr1({ b2cs }), '27').b2cs as { pos: string }[])[0].pos).toBe('27');
    expect((gstr1Json(gstr1({ b2cs }), '  ').b2cs as { pos: string }[])[0].pos).toBe('29');
    for (const gstin of ['', '00AAAAA0000A1Z5', 'AB1234']) {
      expect(() => gstr1Json(gstr1({ gstin, b2cs }), null)).toThrow(NO_SUPPLY_STATE);
      expect(() => gstr1Workbook(gstr1({ gstin, b2cs }), null)).toThrow(NO_SUPPLY_STATE);
    }
  });

  it('files each kind of document under its own number, a line per series', () => {
    const json = gstr1Json(
      gstr1({
        docSummary: [
          { docType: 'Invoices', fromNumber: 'T1-270101-001', toNumber: 'T1-270102-004', totalCount: 9, cancelledCount: 1, netIssued: 8 },
          { docType: 'Invoices', fromNumber: 'T2-270101-001', toNumber: 'T2-270101-003', totalCount: 3, cancelledCount: 0, netIssued: 3 },
          { docType: 'Credit Notes', fromNumber: 'CN-000001', toNumber: 'CN-000002', totalCount: 2, cancelledCount: 1, netIssued: 1 },
        ],
      }),
      null,
    );
    expect(json.doc_issue).toEqual({
      doc_det: [
        { doc_num: 1, docs: [
          { num: 1, from: 'T1-270101-001', to: 'T1-270102-004', totnum: 9, cancel: 1, net_issue: 8 },
          { num: 2, from: 'T2-270101-001', to: 'T2-270101-003', totnum: 3, cancel: 0, net_issue: 3 },
        ] },
        { doc_num: 5, docs: [{ num: 1, from: 'CN-000001', to: 'CN-000002', totnum: 2, cancel: 1, net_issue: 1 }] },
      ],
    });
  });

});

describe('the save step', () => {
  afterEach(() => {
    setAutoExportFolder('');
    delete window.__TAVOLYN_BRIDGE__;
  });

  it('splits a chosen path at its last separator of either kind', () => {
    expect(splitChosenPath('C:\\Reports\\march/day.csv')).toEqual({ folder: 'C:\\Reports\\march', fileName: 'day.csv' });
    expect(splitChosenPath('/home/a/b.pdf')).toEqual({ folder: '/home/a', fileName: 'b.pdf' });
  });

  it('writes through the dialog path, and a cancelled dialog writes nothing', async () => {
    let chosen: string | null = '/home/owner/Reports/mine.xlsx';
    const bridge = installFakeBridge((cmd) => (cmd === 'plugin:dialog|save' ? chosen : cmd === 'save_export_file' ? '/home/owner/Reports/mine.xlsx' : null));
    expect(await saveReportFile('day-end-report-2026-03-07', 'excel', new Uint8Array([80, 75]))).toBe(true);
    const dialog = bridge.calls.find((c) => c.cmd === 'plugin:dialog|save');
    expect(dialog?.args).toEqual({ title: 'Save Excel Report', defaultPath: 'day-end-report-2026-03-07.xlsx', filters: [{ name: 'Excel', extensions: ['xlsx'] }] });
    expect(bridge.calls.find((c) => c.cmd === 'save_export_file')?.args).toMatchObject({ folderPath: '/home/owner/Reports', filename: 'mine.xlsx', data: [80, 75] });
    chosen = null;
    bridge.calls.length = 0;
    expect(await saveReportFile('x', 'pdf', new Uint8Array([1]))).toBe(false);
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
  });

  it('goes to the automatic folder without a dialog, except for the GSTR-1 upload file', async () => {
    const bridge = installFakeBridge((cmd) => (cmd === 'plugin:dialog|save' ? null : 'ok'));
    setAutoExportFolder('/srv/exports');
    await saveReportFile('day-end-report-2026-03-07', 'csv', new Uint8Array([65]));
    expect(bridge.calls.map((c) => [c.cmd, c.args.folderPath, c.args.filename])).toEqual([['save_export_file', '/srv/exports', 'day-end-report-2026-03-07.csv']]);
    expect(await saveReportFile('gstr1-032026', 'json', new Uint8Array([123]), { alwaysAsk: true })).toBe(false);
    expect(bridge.calls.at(-1)?.cmd).toBe('plugin:dialog|save');
  });
});

describe('automatic export at day close', () => {
  afterEach(() => {
    delete window.__TAVOLYN_BRIDGE__;
  });

  const settings = (over: Partial<Settings>) =>
    ({ restaurantName: 'Spice Route', gstNumber: null, address: null, phone: null, currency: 'INR', locale: 'en-IN', autoExportEnabled: true,
      autoExportPath: '/srv/exports', autoExportFormats: 'excel, pdf,,csv,word', autoExportReports: 'day-end, z-report, weekly', ...over }) as Settings;

  it('saves each report in each format, lists what failed and clears the folder after', async () => {
    const bridge = installFakeBridge((cmd) => (cmd === 'get_day_end_summary' ? summary() : cmd === 'get_z_report' ? null : 'ok'));
    const outcome = await runAutoExport('2026-03-07', async () => settings({}));
    expect(bridge.calls.filter((c) => c.cmd === 'save_export_file').map((c) => c.args.filename)).toEqual([
      'day-end-report-2026-03-07.xlsx', 'day-end-report-2026-03-07.pdf', 'day-end-report-2026-03-07.csv',
    ]);
    expect(outcome.exported).toEqual([
      'day-end-2026-03-07.xlsx', 'day-end-2026-03-07.pdf', 'day-end-2026-03-07.csv',
      'z-report-2026-03-07.xlsx', 'z-report-2026-03-07.pdf', 'z-report-2026-03-07.csv',
      'weekly-2026-03-07.pdf', 'weekly-2026-03-07.csv',
    ]);
    expect(outcome.errors).toEqual(['weekly (excel): Unknown report type: weekly']);
    bridge.calls.length = 0;
    await saveReportFile('after', 'csv', new Uint8Array([1]));
    expect(bridge.calls[0].cmd).toBe('plugin:dialog|save');
  });

  it('does nothing when turned off and tells a settings failure once', async () => {
    installFakeBridge(() => 'ok');
    expect(await runAutoExport('2026-03-07', async () => settings({ autoExportEnabled: false }))).toEqual({ exported: [], errors: [] });
    expect(await runAutoExport('2026-03-07', async () => settings({ autoExportPath: '' }))).toEqual({ exported: [], errors: [] });
    expect(await runAutoExport('2026-03-07', () => Promise.reject(new Error('x')))).toEqual({ exported: [], errors: ['Failed to load settings'] });
  });
});

vi.setConfig({ testTimeout: 20_000 });

describe('sales and cash drawer files', () => {
  const sales = {
    startDate: '2026-03-01', endDate: '2026-03-07', totalOrders: 5, completedOrders: 4, cancelledOrders: 1, grossSales: 2000, subtotal: 1900, discounts: 50,
    manualDiscounts: 0, offerDiscounts: 50, netSales: 1850, taxCollected: 100, averageOrderValue: 462.5, serviceChargeCollected: 0, packagingChargeCollected: 0,
    vatCollected: 0, foodSubtotal: 1900, liquorSubtotal: 0, byPaymentMethod: [{ method: 'cash', count: 4, amount: 2000, refunded: 0, net: 2000 }], byOrderType: [],
    byCategory: [{ categoryId: 'c1', categoryName: 'Rice, Biryani', quantitySold: 6, amount: 900, isLiquor: false }], dailyBreakdown: [],
  };

  it('writes the sales CSV with its sections and escaped category names', async () => {
    const { salesCsv, salesWorkbook } = await import('@/features/reports/export/sales-and-cash');
    const text = salesCsv(sales);
    expect(text.split('\n').slice(0, 5)).toEqual(['Sales Report', 'Period,2026-03-01 to 2026-03-07', '', 'Summary', 'Metric,Value']);
    expect(text).toContain('  Offer/Promo Discounts,50.00\nNet Sales,1850.00\nAverage Order Value,462.50');
    // The gross 2000 is the subtotal 1900 and the tax 100; the tax and the discounts come off it: 1850.
    expect(text).toContain('Gross Sales,2000.00\n  Subtotal,1900.00\n  Tax,100.00\nLess Tax,100.00\nDiscounts,50.00\n');
    const rounded = salesCsv({ ...sales, grossSales: 2010.2, subtotal: 1890, serviceChargeCollected: 15, vatCollected: 5, netSales: 1855.2 });
    expect(rounded).toContain('Gross Sales,2010.20\n  Subtotal,1890.00\n  Service Charge,15.00\n  Tax,100.00\n  VAT,5.00\n  Round Off,0.20\nLess Tax,105.00\n');
    expect(text).toContain('\n\nSales by Category\nCategory,Quantity,Amount\n"Rice, Biryani",6,900.00');
    expect(text).not.toContain('Sales by Order Type');
    expect(salesWorkbook(sales, { money: INR }).sheetNames).toEqual(['Summary', 'By Payment Method', 'Food Categories']);
  });

  it('writes the cash drawer CSV with the declarations and their notes escaped', async () => {
    const { cashDrawerCsv } = await import('@/features/reports/export/sales-and-cash');
    const text = cashDrawerCsv({ startDate: '2026-03-07', endDate: '2026-03-07', totalCashSales: 1000, totalCashReceived: 1200, totalChangeGiven: 200,
      expectedCash: 1000, varianceTotal: -20, cashRefunds: 0, openingCash: 0, cashIn: 0, cashOut: 0, cashBeforeFirstShift: 0,
      declarations: [{ date: '2026-03-07', expectedCash: 1000, declaredTotal: 980, variance: -20, notes: 'short, "recheck"' }] });
    expect(text).toContain('Total Variance,-20.00\n\nCash Declarations\nDate,Expected,Declared,Variance,Notes\n2026-03-07,1000.00,980.00,-20.00,"short, ""recheck"""');
    expect(text).not.toContain('Cash Refunds');
  });

  it('lists what the drawer report\'s expected cash is made of', async () => {
    const { cashDrawerCsv } = await import('@/features/reports/export/sales-and-cash');
    const text = cashDrawerCsv({ startDate: '2026-03-07', endDate: '2026-03-07', totalCashSales: 1000, totalCashReceived: 1200, totalChangeGiven: 200,
      cashRefunds: 150, openingCash: 500, cashIn: 0, cashOut: 50, expectedCash: 1300, varianceTotal: 0, cashBeforeFirstShift: 0, declarations: [] });
    expect(text).toContain('Total Change Given,200.00\nCash Refunds,150.00\nOpening Cash,500.00\nCash Out,50.00\nExpected Cash,1300.00\n');
    // 400 of it taken before the first shift, whose count of 900 holds it: it comes off once.
    const early = cashDrawerCsv({ startDate: '2026-03-07', endDate: '2026-03-07', totalCashSales: 1000, totalCashReceived: 1200, totalChangeGiven: 200,
      cashRefunds: 150, openingCash: 900, cashIn: 0, cashOut: 50, expectedCash: 1300, varianceTotal: 0, cashBeforeFirstShift: 400, declarations: [] });
    expect(early).toContain("Opening Cash,900.00\nCash Out,50.00\nIn First Shift's Opening Count,400.00\nExpected Cash,1300.00\n");
  });
});

describe('item, tax and KOT files', () => {
  it('names the tax CSV by regime and lists the credit note adjustments under GST', async () => {
    const { taxCsv } = await import('@/features/reports/export/items-tax-kot');
    const tax = { startDate: '2026-03-01', endDate: '2026-03-07', totalTaxableAmount: 1000, totalTax: 50, totalCgst: 25, totalSgst: 25, totalVat: 0, cnTaxable: 0, cnTax: 5,
      cnCgst: 2.5, cnSgst: 2.5, cnVat: 0, byTaxRate: [{ taxRate: 5, taxableAmount: 1000, cgst: 25, sgst: 25, totalTax: 50, orderCount: 4 }],
      dailyBreakdown: [{ date: '2026-03-07', taxableAmount: 1000, taxCollected: 50, vatCollected: 0, cnTax: 0, cnVat: 0 }], taxRegime: 'india_gst', taxComponents: [] };
    expect(taxCsv(tax).split('\n')).toEqual([
      'Tax Report (GST)', 'Period,2026-03-01 to 2026-03-07', '', 'Summary', 'Metric,Amount', 'Total Taxable Amount,1000.00', 'Total Tax,50.00', 'CGST,25.00', 'SGST,25.00',
      'Less: Credit Note Adjustments,-5.00', 'Net Tax (GST),45.00', '', 'Breakdown by Tax Rate', 'Tax Rate,Taxable Amount,CGST,SGST,Total Tax,Order Count', '5%,1000.00,25.00,25.00,50.00,4',
      '', 'Daily Breakdown', 'Date,Taxable Amount,Tax Collected', '2026-03-07,1000.00,50.00',
    ]);
    const vat = taxCsv({ ...tax, taxRegime: 'simple_vat', cnTax: 0, taxComponents: [{ componentCode: 'VAT', componentName: 'VAT', rate: 5, totalTaxable: 1000, totalAmount: 50 }] });
    expect(vat.split('\n').slice(0, 9)).toEqual(['Tax Report', 'Period,2026-03-01 to 2026-03-07', '', 'Summary', 'Metric,Amount', 'Total Taxable Amount,1000.00', 'Total Tax,50.00', 'VAT (5%),50.00', '']);
  });

  it('splits item sheets by liquor and closes each with its revenue', async () => {
    const { itemSalesWorkbook, itemSalesCsv } = await import('@/features/reports/export/items-tax-kot');
    const item = (name: string, revenue: number, isLiquor: boolean) => ({ itemId: name, itemName: name, categoryName: 'Mains', quantitySold: 2, revenue, averagePrice: revenue / 2, isLiquor });
    const report = { startDate: '2026-03-07', endDate: '2026-03-07', totalItemsSold: 6, totalRevenue: 1100, topSellers: [item('Paneer, Tikka', 600, false), item('Naan', 100, false), item('Beer', 400, true)],
      slowMovers: [], categoryPerformance: [{ categoryId: 'c', categoryName: 'Mains', itemsSold: 4, revenue: 700, percentageOfTotal: 63.636, uniqueItemCount: 2, averageItemValue: 175, isLiquor: false }] };
    const book = itemSalesWorkbook(report, { money: INR });
    expect(book.sheetNames).toEqual(['Summary', 'Non-Liquor Items', 'Liquor Items']);
    expect(sheetRows(book.bytes(), 'Non-Liquor Items').at(-1)).toEqual([null, null, null, 700, null]);
    expect(itemSalesCsv(report)).toContain('"Paneer, Tikka",Mains,2,600.00,300.00');
    expect(itemSalesCsv(report)).toContain('Mains,4,700.00,63.6%');
  });

  it('writes the KOT overall lines without a percent sign on station rates', async () => {
    const { kotTimingCsv } = await import('@/features/reports/export/items-tax-kot');
    const text = kotTimingCsv({ startDate: '2026-03-07', endDate: '2026-03-07', totalKots: 10, totalCompleted: 9, overallCompletionRate: 90, overallAvgTotalMins: 12.34, heatmap: [],
      stations: [{ station: 'tandoor', totalKots: 10, completedKots: 9, completionRate: 90, avgAcknowledgeMins: 1.25, avgPrepMins: 10, avgTotalMins: 12.34, maxTotalMins: 20, minTotalMins: 5 }] });
    expect(text).toContain('tandoor,10,9,90.0,1.3,10.0,12.3,20.0,5.0');
    expect(text.endsWith('Overall Completion Rate,90.0%\nOverall Avg Total (min),12.3')).toBe(true);
  });
});

describe('staff files', () => {
  it('puts the totals row under the performance rows and the attendance on its own sheet', async () => {
    const { staffWorkbook, staffCsv } = await import('@/features/reports/export/staff');
    const perf = { startDate: '2026-03-07', endDate: '2026-03-07', summaryTotalOrders: 3, summaryTotalRevenue: 900, summaryTotalItems: 7, summaryTotalKots: 4, summaryAvgCompletionMins: 11.25,
      staff: [{ userId: 'u1', displayName: 'Asha', role: 'waiter', totalOrders: 3, totalRevenue: 900, averageOrderValue: 300, itemsSold: 7, discountsGiven: 0, totalKots: 4, avgKotCompletionMins: 11.25, revenueRank: 1, ordersRank: 1 }] };
    const attendance = { startDate: '2026-03-07', endDate: '2026-03-07', totalStaffActive: 1, totalSessions: 2, totalHours: 7.56,
      staff: [{ userId: 'u1', displayName: 'Asha', role: 'waiter', totalSessions: 2, totalHours: 7.56, firstLogin: null, lastActivity: null, daysActive: 1 }] };
    const book = staffWorkbook(perf, attendance, { money: INR });
    expect(book.sheetNames).toEqual(['Performance', 'Attendance']);
    expect(sheetRows(book.bytes(), 'Performance').at(-1)).toEqual(['Totals', null, null, 3, 900, null, 7, 4, 11.3, null]);
    expect(sheetRows(book.bytes(), 'Attendance')[4]).toEqual(['Asha', 'waiter', 2, 7.6, 1, null, null]);
    expect(staffCsv(perf, attendance)).toContain('Avg KOT Completion (min),11.3\n\nPerformance\nRank,Name,Role,Orders,Revenue,Avg Order,Items,KOTs,Avg KOT Time (min),Discounts\n1,Asha,waiter,3,900.00,300.00,7,4,11.3,0.00');
  });
});
