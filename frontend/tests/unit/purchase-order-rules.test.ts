import { describe, expect, it } from 'vitest';
import type { PurchaseOrder } from '@/lib/bindings';
import { lineTaxRates, receiptProgress, visibleOrders } from '@/features/purchasing/purchase-order-rules';

const po = (poNumber: string, status: string, orderDate: string, receivedDate: string | null = null, supplierName = 'Fresh Farms') =>
  ({ poNumber, status, orderDate, receivedDate, supplierName }) as PurchaseOrder;

const orders = [
  po('PO-000123', 'received', '2026-06-01 00:00:00', '2026-06-09 15:00:00'),
  po('PO-000124', 'submitted', '2026-05-01 00:00:00'),
  po('PO-000125', 'received', '2026-06-10 00:00:00'),
  po('PO-000126', 'cancelled', '2026-06-10 00:00:00', null, 'Dairy Direct'),
];
const numbers = (list: PurchaseOrder[]) => list.map((o) => o.poNumber);

describe('purchase order list', () => {
  it.each([
    ['dates of today hide yesterday’s receipt but keep an old open order', '', '2026-06-10', '2026-06-10', ['PO-000124', 'PO-000125', 'PO-000126']],
    ['no dates show every order', '', '', '', ['PO-000123', 'PO-000124', 'PO-000125', 'PO-000126']],
    ['a received order without a received date goes by its order date', '', '2026-06-10', '', ['PO-000124', 'PO-000125', 'PO-000126']],
    ['the search ignores case on the number', 'po-00012', '', '', ['PO-000123', 'PO-000124', 'PO-000125', 'PO-000126']],
    ['the search finds the supplier', '  DAIRY ', '', '', ['PO-000126']],
    ['the To day counts to its end', '', '', '2026-06-09', ['PO-000123', 'PO-000124']],
  ])('%s', (_, search, from, to, expected) => {
    expect(numbers(visibleOrders(orders, search, from, to))).toEqual(expected);
  });
});

describe('purchase line tax rates', () => {
  it.each([
    ['no settings yet', undefined, [0, 5, 12, 18, 28], 18, false, '18% GST'],
    ['GST with its default', { taxRegime: 'india_gst', defaultGstRate: 5 }, [0, 5, 12, 18, 28], 5, false, '5% GST'],
    ['VAT', { taxRegime: 'simple_vat', vatRate: 15 }, [0, 5, 10, 15, 20, 25], 15, true, '15%'],
    ['US sales tax sums its parts', { taxRegime: 'us_sales_tax', stateTaxRate: 4, cityTaxRate: 1, countyTaxRate: 0.5 }, [0], 5.5, true, undefined],
    ['another regime', { taxRegime: 'other' }, [0, 5, 12, 18, 28], 18, true, '18%'],
  ])('%s', (_, settings, rates, defaultRate, custom, labelOfDefault) => {
    const r = lineTaxRates(settings);
    expect(r.rates.map((x) => x.value)).toEqual(rates);
    expect(r.defaultRate).toBe(defaultRate);
    expect(r.custom).toBe(custom);
    expect(r.rates.find((x) => x.value === r.defaultRate)?.label).toBe(labelOfDefault);
  });
});

describe('how much of an order has arrived', () => {
  it.each([
    ['one unit sums its quantities', { totalOrdered: 20, totalReceived: 12, lineUnit: 'kg', lineCount: 2, linesReceived: 1 }, '12/20 kg received (60%)', 'partial'],
    ['a sum is rounded for reading', { totalOrdered: 0.3, totalReceived: 0.1 + 0.2, lineUnit: 'kg', lineCount: 1, linesReceived: 1 }, '0.3/0.3 kg received (100%)', 'done'],
    ['mixed units count lines, never a sum', { totalOrdered: 2035, totalReceived: 1023, lineUnit: null, lineCount: 3, linesReceived: 1 }, '1/3 lines received', 'partial'],
    ['mixed units with nothing in yet', { totalOrdered: 2035, totalReceived: 0, lineUnit: null, lineCount: 3, linesReceived: 0 }, '0/3 lines received', 'none'],
    ['mixed units all in', { totalOrdered: 2035, totalReceived: 2035, lineUnit: null, lineCount: 3, linesReceived: 3 }, '3/3 lines received', 'done'],
  ])('%s', (_, order, text, tone) => {
    expect(receiptProgress(order)).toEqual({ text, tone });
  });
});
