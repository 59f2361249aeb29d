// The breakdowns a Z report carries as JSON text, read back for screens and files.
import type { InvoiceDateTotal, ZReport } from '@/lib/bindings';
import { methodKept, methodMoneyLines, type PaymentMoneyLine } from '@/lib/method-money';

export interface ShiftLine {
  staffName: string;
  startTime: string;
  endTime: string;
  totalOrders: number;
  totalSales: number;
  cashVariance: number;
  paymentBreakdown: Record<string, number>;
  /** What the shift's refunds paid back, by method; absent where it paid none back. */
  refundBreakdown?: Record<string, number>;
}

/** Method → amount in the stored order; nothing when the text is missing or not an object. */
export function paymentLines(text: string | null | undefined): [string, number][] {
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return [];
    return Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, Number(v) || 0]);
  } catch {
    return [];
  }
}

export function shiftLines(text: string | null | undefined): ShiftLine[] {
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    return Array.isArray(value) ? (value as ShiftLine[]) : [];
  } catch {
    return [];
  }
}

export type { PaymentMoneyLine };

/** A method object of a Z (method to amount) as a record, amounts of one method added up. */
export function methodAmounts(text: string | null | undefined): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [m, a] of paymentLines(text)) out[m] = (out[m] ?? 0) + a;
  return out;
}

/**
 * Each method as taken and, where it gave money back, its refund and what it kept; then the totals,
 * closing on what the methods kept between them (the day's bills less its refunds), as the printed Z.
 */
export function paymentMoneyLines(taken: string | null | undefined, refunded: string | null | undefined): PaymentMoneyLine[] {
  return methodMoneyLines(methodAmounts(taken), methodAmounts(refunded));
}

/** What the day's bills put on customers' accounts and kept there: less what refunds gave back to them. */
export const creditKept = (taken: string | null | undefined, refunded: string | null | undefined): number =>
  methodKept(methodAmounts(taken), methodAmounts(refunded), 'credit');

/** What a day's credit-note lines are made of: the Z's figures, which the consolidated Z holds under the same names. */
export type CreditNoteFigures = Pick<
  ZReport,
  'netSales' | 'taxTotal' | 'vatTotal' | 'refundsOffSalesCount' | 'refundsOffSalesAmount' | 'refundTaxTotal' | 'refundsOffSalesRoundOff' | 'netAfterRefunds' | 'taxAfterRefunds'
>;

/**
 * What the day's credit notes took back from the sales, as two sums that the tax return reads: the net less the notes
 * before their tax, the tax less their tax. A whole refund of the day is a cancelled order, outside the sales already.
 * The notes' value is the return's; a bill refunded whole gave its round-off back too, on a line of its own.
 */
export function creditNoteLines(z: CreditNoteFigures): [label: string, value: number][] {
  return [
    ['Net Sales', z.netSales],
    [`Notes Before Tax (${z.refundsOffSalesCount})`, -(z.refundsOffSalesAmount - z.refundTaxTotal - z.refundsOffSalesRoundOff)],
    ...(Math.abs(z.refundsOffSalesRoundOff) > 0.005 ? ([["Notes' Round Off", -z.refundsOffSalesRoundOff]] as [string, number][]) : []),
    ['Net After Refunds', z.netAfterRefunds],
    ['Tax', z.taxTotal + z.vatTotal],
    ['Tax Reversed', -z.refundTaxTotal],
    ['Tax After Refunds', z.taxAfterRefunds],
  ];
}

/** The serials of a day's bills of one invoice date, the first to the last. */
export const invoicedSerials = (i: Pick<InvoiceDateTotal, 'firstSerial' | 'lastSerial'>): string =>
  i.firstSerial === i.lastSerial ? i.firstSerial : `${i.firstSerial} to ${i.lastSerial}`;

/** Which return files them, said only when it is another month's or another financial year's than the day's. */
export function invoicedReturn(i: Pick<InvoiceDateTotal, 'otherMonth' | 'otherFinancialYear' | 'returnPeriod' | 'financialYear'>): string | null {
  if (i.otherFinancialYear) return `Another financial year: return ${i.returnPeriod}, FY ${i.financialYear}`;
  if (i.otherMonth) return `Another month: return ${i.returnPeriod}`;
  return null;
}
