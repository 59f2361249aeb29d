import { describe, expect, it } from 'vitest';
import { dayMonthYear, typedDate } from '@/components/ui/date-field';
import { supplyState } from '@/lib/gst-state';
import { invoiceSerial } from '@/lib/invoice-serial';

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
