import { describe, expect, it } from 'vitest';
import {
  detectPayoutPlatform,
  emptyMapping,
  filterValidPayoutRows,
  mapManualPayoutRows,
  mapPlatformPayoutRows,
  parsePayoutAmount,
  parsePayoutCsv,
  splitCsvLine,
  toPayoutRowInput,
} from '@/features/aggregators/payout-csv';

const ZOMATO = [
  'Order ID,Order Date,Order Value,Commission,TCS,TDS,Net Payout',
  'Z-1,2026-03-02,500.00,50.00,2.50,5.00,442.50',
  ',2026-03-02,100,10,0,0,90',
  'Z-3,2026-03-03,"₹ 2,075.50",200,0,0,1875.50',
].join('\n');

describe('parsePayoutCsv', () => {
  it('reads a file with a byte-order mark and CRLF line ends as the plain file', () => {
    const plain = parsePayoutCsv(ZOMATO);
    expect(parsePayoutCsv('\uFEFF' + ZOMATO.replace(/\n/g, '\r\n'))).toEqual(plain);
    expect(plain.headers).toEqual(['Order ID', 'Order Date', 'Order Value', 'Commission', 'TCS', 'TDS', 'Net Payout']);
    expect(plain.rows[2]['Order Value']).toBe('₹ 2,075.50');
  });

  it('skips blank lines, pads short lines and drops fields beyond the headers', () => {
    const parsed = parsePayoutCsv('a,b\n1,2\n   \n3\n4,5,6\n');
    expect(parsed.rows).toEqual([{ a: '1', b: '2' }, { a: '3', b: '' }, { a: '4', b: '5' }]);
    expect(parsePayoutCsv('a,b').rows).toEqual([]);
  });

  it.each([
    ['Z-1,"Sharma, Asha",450', ['Z-1', 'Sharma, Asha', '450']],
    ['Z-2,"the ""best"" dal",1', ['Z-2', 'the "best" dal', '1']],
    ['', ['']],
    ['a,', ['a', '']],
    [' a , b ', ['a', 'b']],
  ])('splits %j', (line, fields) => {
    expect(splitCsvLine(line)).toEqual(fields);
  });
});

describe('parsePayoutAmount', () => {
  it.each([
    ['₹ 2,075.50', 2075.5],
    ['-12', -12],
    ['12 INR', 12],
    ['$1,000', 1000],
    ['1e3', 1000],
    ['(45.00)', 0],
    ['N/A', 0],
    ['', 0],
    ['   ', 0],
  ])('%j is %d', (cell, amount) => {
    expect(parsePayoutAmount(cell)).toBe(amount);
  });
  it('reads a missing cell as 0', () => {
    expect(parsePayoutAmount(undefined)).toBe(0);
  });
});

describe('detectPayoutPlatform', () => {
  it.each([
    [['Order ID', 'Order Date', 'Order Value', 'Commission', 'TCS', 'TDS', 'Net Payout'], 'zomato'],
    [['order_id', ' COMMISSION ', 'net payable'], 'zomato'],
    [['Order No', 'Delivered Amount', 'Commission Fee', 'Packaging Fee', 'Net Amount'], 'swiggy'],
    [['Order ID', 'Amount', 'Payout'], 'generic'],
    [['Order No', 'Commission', 'Net Amount'], 'generic'],
  ])('%j is %s', (headers, platform) => {
    expect(detectPayoutPlatform(headers)).toBe(platform);
  });
});

describe('mapping and filtering', () => {
  it('maps a Zomato report, summing TCS and TDS as deductions and dropping a row without an order id', () => {
    const mapped = mapPlatformPayoutRows(parsePayoutCsv(ZOMATO).rows, 'zomato');
    expect(mapped.map((r) => [r.platformOrderId, r.rowNumber, r.orderAmount, r.commissionAmount, r.payoutAmount, r.otherDeductions])).toEqual([
      ['Z-1', 1, 500, 50, 442.5, 7.5],
      ['Z-3', 3, 2075.5, 200, 1875.5, 0],
    ]);
    expect(mapped[0].rawData['Order ID']).toBe('Z-1');
    // Dropped rows are not counted as skipped.
    expect(filterValidPayoutRows(mapped)).toEqual({ valid: mapped, skipped: 0 });
  });

  it('counts a Swiggy packaging fee with the TCS among the deductions', () => {
    const csv = 'Order No,Order Date,Delivered Amount,Commission Fee,Packaging Fee,TCS,Net Amount\nS-1,05/03,300,60,10,2.5,227.5';
    const [row] = mapPlatformPayoutRows(parsePayoutCsv(csv).rows, 'swiggy');
    expect(row).toMatchObject({ platformOrderId: 'S-1', orderDate: '05/03', orderAmount: 300, commissionAmount: 60, otherDeductions: 12.5, payoutAmount: 227.5 });
  });

  it('skips negative amounts and payouts but keeps a negative commission', () => {
    const csv = 'Order ID,Order Value,Commission,Net Payout\nA,100,10,-5\nB,-1,0,0\nC,100,-5,105\nD,50,5,45';
    const { valid, skipped } = filterValidPayoutRows(mapPlatformPayoutRows(parsePayoutCsv(csv).rows, 'zomato'));
    expect(valid.map((r) => r.platformOrderId)).toEqual(['C', 'D']);
    expect(skipped).toBe(2);
  });

  it('maps by hand with the chosen headers exactly, dropping rows whose order id is blank', () => {
    const parsed = parsePayoutCsv('Ref,Gross,Paid,Fee\nG-1,100,90,10\n  ,50,45,5\nG-3,20,18,');
    const mapping = { ...emptyMapping(), orderId: 'Ref', orderAmount: 'Gross', payoutAmount: 'Paid', otherDeductions: 'Fee' };
    const mapped = mapManualPayoutRows(parsed.rows, mapping);
    expect(mapped.map((r) => [r.platformOrderId, r.rowNumber, r.orderAmount, r.payoutAmount, r.commissionAmount, r.otherDeductions, r.orderDate])).toEqual([
      ['G-1', 1, 100, 90, 0, 10, ''],
      ['G-3', 3, 20, 18, 0, 0, ''],
    ]);
    expect(mapManualPayoutRows(parsed.rows, { ...mapping, orderId: 'ref' })).toEqual([]);
  });

  it('builds the import row with the row as JSON text and an empty date as null', () => {
    const [row] = mapPlatformPayoutRows(parsePayoutCsv('Order ID,Order Value,Commission,Net Payout\nZ-9,10,1,9').rows, 'zomato');
    expect(toPayoutRowInput(row)).toEqual({
      platformOrderId: 'Z-9',
      orderDate: null,
      orderAmount: 10,
      commissionAmount: 1,
      payoutAmount: 9,
      otherDeductions: 0,
      rawData: '{"Order ID":"Z-9","Order Value":"10","Commission":"1","Net Payout":"9"}',
      rowNumber: 1,
    });
  });
});
