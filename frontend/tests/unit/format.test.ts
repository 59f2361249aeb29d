import { afterEach, describe, expect, it } from 'vitest';
import { KOT_ACTION_LABELS, KOT_NEXT_STATUS } from '@/lib/constants';
import { paymentMethodName } from '@/lib/readable';
import {
  counted,
  escapeHtml,
  formatContext,
  formatCurrency,
  formatCurrencyCompact,
  formatDate,
  formatDateTime,
  formatTime,
  isAlcoholCategory,
  localDateKey,
  pointsHeld,
} from '@/lib/format';
import { formatPrinterError } from '@/lib/print-errors';
import { newId } from '@/lib/ids';

afterEach(() => formatContext.update('en-IN', 'INR'));

describe('formatting context', () => {
  it('formats in en-IN and INR by default, with lakh grouping and two decimals', () => {
    expect(formatContext.locale).toBe('en-IN');
    expect(formatContext.currency).toBe('INR');
    expect(formatCurrency(123456.5)).toBe('₹1,23,456.50');
    expect(formatCurrencyCompact(123456.5)).toBe('₹1,23,457');
    expect(formatContext.displaySymbol).toBe('₹');
    expect(formatContext.currencySymbol).toBe('Rs.');
  });

  it('switches to en-US and USD and keeps the formatters when updated with the same pair', () => {
    formatContext.update('en-US', 'USD');
    expect(formatCurrency(250.5)).toBe('$250.50');
    const kept = formatContext.currencyFormatter;
    formatContext.update('en-US', 'USD');
    expect(formatContext.currencyFormatter).toBe(kept);
    formatContext.update('en-US', 'EUR');
    expect(formatContext.currencyFormatter).not.toBe(kept);
    expect(formatContext.displaySymbol).toBe('€');
  });

  it('keeps at least two fraction digits even for a currency without minor units', () => {
    formatContext.update('en-US', 'JPY');
    expect(formatCurrency(1500)).toBe('¥1,500.00');
    expect(formatCurrencyCompact(1500.4)).toBe('¥1,500');
  });

  it.each([
    ['INR', 'Rs.'],
    ['USD', '$'],
    ['CAD', '$'],
    ['AUD', '$'],
    ['SGD', '$'],
    ['HKD', '$'],
    ['EUR', 'EUR'],
    ['GBP', 'GBP'],
    ['AED', 'AED'],
    ['JPY', 'JPY'],
    ['THB', 'THB'],
    ['CHF', 'CHF'],
  ])('plain symbol of %s is %s', (currency, symbol) => {
    formatContext.update('en-IN', currency);
    expect(formatContext.currencySymbol).toBe(symbol);
  });

  it('formats dates and times: two-digit day, short month, full year, 12-hour clock', () => {
    const at = new Date(2026, 0, 5, 14, 7);
    expect(formatDate(at)).toBe('05 Jan 2026');
    expect(formatTime(at).toLowerCase()).toBe('02:07 pm');
    expect(formatDateTime(at).toLowerCase()).toBe('05 jan 2026, 02:07 pm');
    expect(formatDate('2026-01-05T09:00:00')).toBe('05 Jan 2026');
  });

  it('gives the local calendar date key with zero padding', () => {
    expect(localDateKey(new Date(2026, 2, 9, 23, 59))).toBe('2026-03-09');
    expect(localDateKey(new Date(2026, 11, 31, 0, 0))).toBe('2026-12-31');
  });
});

describe('cash denominations', () => {
  const values = (currency: string) => {
    formatContext.update('en-IN', currency);
    return formatContext.denominations.map((d) => `${d.type}:${d.label}`);
  };

  it('lists INR notes then coins, largest first', () => {
    expect(values('INR')).toEqual(['note:500', 'note:200', 'note:100', 'note:50', 'note:20', 'note:10', 'coin:5', 'coin:2', 'coin:1']);
  });

  it('labels coins below one with two decimals', () => {
    expect(values('GBP').slice(-4)).toEqual(['coin:0.10', 'coin:0.05', 'coin:0.02', 'coin:0.01']);
  });

  it('counts CAD, AUD and unknown currencies with the USD list', () => {
    const usd = values('USD');
    expect(usd).toEqual(['note:100', 'note:50', 'note:20', 'note:10', 'note:5', 'note:1', 'coin:0.25', 'coin:0.10', 'coin:0.05', 'coin:0.01']);
    expect(values('CAD')).toEqual(usd);
    expect(values('AUD')).toEqual(usd);
    expect(values('XYZ')).toEqual(usd);
  });

  it.each([
    ['EUR', 15],
    ['AED', 11],
    ['SGD', 11],
    ['THB', 9],
    ['JPY', 9],
    ['HKD', 12],
  ])('%s has its own list (%i entries)', (currency, count) => {
    expect(values(currency)).toHaveLength(count);
  });
});

describe('printer error wording', () => {
  it.each([
    ['Printer error: Printer not configured: KOT printer not configured', 'KOT printer is not set up. Configure it in Settings → Printer.'],
    ['PRINTER NOT CONFIGURED:  Bar   PRINTER NOT CONFIGURED', 'Bar printer is not set up. Configure it in Settings → Printer.'],
    ['Bill printer not configured', 'Printer is not set up. Configure it in Settings → Printer.'],
    [
      'Printer connection failed: Failed to connect to 192.168.1.50:9100: refused',
      'Could not reach printer at 192.168.1.50:9100. Check that the printer is powered on and connected to the network.',
    ],
    [
      'failed to connect to printer-host after 3 attempts',
      'Could not reach printer at printer-host. Check that the printer is powered on and connected to the network.',
    ],
    ['Printer connection failed: timeout', 'Could not connect to printer. Check that it is powered on and connected.'],
    ['Print timed out after 5s', 'Printer is not responding. Check that it is powered on and connected.'],
    ['The printer may be offline', 'Printer is not responding. Check that it is powered on and connected.'],
    ['Cannot open printer "EPSON"', 'Printer not found. Check that it is installed and online.'],
    ['Paper out', 'Paper out'],
  ])('%s', (input, expected) => {
    expect(formatPrinterError(input)).toBe(expected);
  });
});

describe('small helpers', () => {
  it.each([
    [1, 'order', undefined, '1 order'],
    [0, 'order', undefined, '0 orders'],
    [2, 'order', undefined, '2 orders'],
    [-1, 'bottle', undefined, '-1 bottle'],
    [1, 'entry', 'entries', '1 entry'],
    [12, 'entry', 'entries', '12 entries'],
  ])('counts %s %s', (n, one, many, text) => {
    expect(counted(n, one, many)).toBe(text);
  });

  it.each([
    [120, '120 points'],
    [1, '1 point'],
    [0, '0 points'],
    [-1, 'Owes 1 point'],
    [-30, 'Owes 30 points'],
  ])('says %s points as %s', (points, text) => {
    expect(pointsHeld(points)).toBe(text);
  });

  it('escapes HTML, ampersand first, and treats a missing value as empty', () => {
    expect(escapeHtml(`<a href="x">Tom & Jerry's</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;');
    expect(escapeHtml('&lt;')).toBe('&amp;lt;');
    expect(escapeHtml(null)).toBe('');
    expect(escapeHtml(undefined)).toBe('');
    expect(escapeHtml(42)).toBe('42');
  });

  const categories = [
    { id: 'bar', isAlcohol: true },
    { id: 'whisky', parentId: 'bar' },
    { id: 'food' },
    { id: 'orphan', parentId: 'gone' },
    { id: 'loop-a', parentId: 'loop-b' },
    { id: 'loop-b', parentId: 'loop-a' },
  ];
  it.each([
    ['bar', true],
    ['whisky', true],
    ['food', false],
    ['orphan', false],
    ['missing', false],
    ['loop-a', false],
  ])('isAlcoholCategory(%s) is %s', (id, expected) => {
    expect(isAlcoholCategory(id, categories)).toBe(expected);
  });

  it('labels payment methods, and shows an unknown method as its words', () => {
    expect(paymentMethodName('upi')).toBe('UPI');
    expect(paymentMethodName('complimentary')).toBe('Complimentary');
    expect(paymentMethodName('crypto')).toBe('Crypto');
    expect(paymentMethodName('toString')).toBe('ToString');
    expect(paymentMethodName('constructor')).toBe('Constructor');
  });

  it('steps KOT statuses with their action labels; completed has no step', () => {
    expect(Object.entries(KOT_NEXT_STATUS).map(([from, to]) => `${from}>${to}:${KOT_ACTION_LABELS[from]}`)).toEqual([
      'pending>acknowledged:Start',
      'acknowledged>preparing:Preparing',
      'preparing>ready:Ready',
      'ready>completed:Done',
      'served>completed:Picked Up',
    ]);
    expect(KOT_NEXT_STATUS.completed).toBeUndefined();
  });

  it('makes version-4 UUIDs', () => {
    expect(newId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
