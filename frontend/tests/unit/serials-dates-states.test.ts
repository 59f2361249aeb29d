import { describe, expect, it } from 'vitest';
import { dayMonthYear, typedDate } from '@/components/ui/date-field';
import { supplyState } from '@/lib/gst-state';
import { dayBasisText } from '@/features/reports/report-kinds';
import { billMatches, invoiceSerial } from '@/lib/invoice-serial';

describe('invoice serials', () => {
  it.each([
    ['T1-001', '2027-01-02', 'T1-270102-001'],
    ['T2-7', '2027-01-02', 'T2-270102-007'],
    ['T10-1234', '2026-12-31', 'T10-261231-1234'],
    ['TAKEAWAY', '2027-01-02', 'TAKEAWAY'],
    ['T1-001', null, 'T1-001'],
  ] as const)('%s of %s is %s, as the bill prints it', (number, day, serial) => {
    expect(invoiceSerial({ orderNumber: number, businessDate: day })).toBe(serial);
  });

  it('reads the serial stored with an order, whatever its business date says', () => {
    // Rung up after the day's Z on 31 March: the next business day's first order, March's invoice.
    expect(invoiceSerial({ orderNumber: 'T1-001', businessDate: '2027-04-01', invoiceSerial: 'T1-270331-051' })).toBe('T1-270331-051');
  });
});

describe('finding a bill', () => {
  // The order number starts again every business day; its serial is the one its row shows.
  const order = { orderNumber: 'T1-008', businessDate: '2027-01-02' };
  it.each([
    ['', true],
    ['t1-008', true],
    ['t1-270102-008', true],
    ['270102-008', true],
    ['t1-270103-008', false],
    ['t1-009', false],
  ])('a search for "%s" finds T1-008 of 2 January: %s', (query, found) => {
    expect(billMatches(order, query)).toBe(found);
  });

  it('finds an order by the serial stored with it, not one made from its business date', () => {
    const late = { orderNumber: 'T1-001', businessDate: '2027-04-01', invoiceSerial: 'T1-270331-051' };
    expect(billMatches(late, 't1-270331-051')).toBe(true);
    expect(billMatches(late, 't1-270401-001')).toBe(false);
  });
});

describe('the days a report reads', () => {
  it.each([
    ['day-end', '2027-03-01', '2027-03-01', undefined, 'Business day 01-03-2027'],
    ['sales', '2027-03-01', '2027-03-05', undefined, 'Business days 01-03-2027 to 05-03-2027'],
    ['reservations', '2027-03-01', '2027-03-05', undefined, 'Reservation dates 01-03-2027 to 05-03-2027'],
    ['stock', '2027-03-01', '2027-03-05', 'movements', 'Business days 01-03-2027 to 05-03-2027'],
    ['stock', '2027-03-01', '2027-03-05', 'supplier-performance', 'Order dates 01-03-2027 to 05-03-2027'],
    ['stock', '2027-03-01', '2027-03-05', 'overview', null],
  ] as const)('%s from %s to %s (%s): %s', (kind, start, end, view, text) => {
    expect(dayBasisText(kind, start, end, view)).toBe(text);
  });

  it('says the Tax/GST tab reads invoice dates, and why they part from business days', () => {
    expect(dayBasisText('tax', '2027-03-01', '2027-03-31')).toMatch(/^Invoice dates 01-03-2027 to 31-03-2027, as the GST return files each bill: a sale after the close/);
  });
});

describe('date fields', () => {
  it.each([
    ['02-01-2027', '2027-01-02'],
    ['2/1/2027', '2027-01-02'],
    ['2027-01-02', '2027-01-02'],
    ['29-02-2027', null],
    ['31-04-2027', null],
    ['02-01-27', null],
    ['', null],
  ] as const)('typed %j is the day %j', (text, iso) => {
    expect(typedDate(text)).toBe(iso);
  });

  it('shows a stored day as dd-mm-yyyy', () => {
    expect(dayMonthYear('2027-01-02')).toBe('02-01-2027');
  });
});

describe('the state of supply', () => {
  it.each([
    ['a state set wins over the GST number', '29', '27AAPFU0939F1ZV', { code: '29', name: 'Karnataka', from: 'settings' }],
    ['without one, the GST number names it', '', '27AAPFU0939F1ZV', { code: '27', name: 'Maharashtra', from: 'gstin' }],
    ['a GST number of no state names none', null, '00AAPFU0939F1ZV', null],
    ['nothing set names none', null, null, null],
  ] as const)('%s', (_name, state, gstin, wanted) => {
    expect(supplyState(state, gstin)).toEqual(wanted);
  });
});
