import { describe, expect, it } from 'vitest';
import type { PurchaseOrder } from '@/lib/bindings';
import { lineTaxRates, visibleOrders } from '@/features/purchasing/purchase-order-rules';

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
