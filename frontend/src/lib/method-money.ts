// Each payment method as it took money, what its refunds paid back by it and what it kept, as
// every slip reads them (the Z, the day end, a shift's close): a method's figures stand beside its
// own refunds, never beside a total of another moment.
import { paymentMethodName } from '@/lib/readable';

/** A line of the methods; `indent` for a method's refund and its net. */
export interface PaymentMoneyLine {
  label: string;
  amount: number;
  indent?: boolean;
  total?: boolean;
}

/**
 * Each method in the order of its code, as taken and, where it gave money back, its refund and
 * what it kept; then the totals, closing on what the methods kept between them. Nothing when no
 * method moved money.
 */
export function methodMoneyLines(taken: Readonly<Record<string, number>>, refunded: Readonly<Record<string, number>>): PaymentMoneyLine[] {
  const lines: PaymentMoneyLine[] = [];
  let allTaken = 0;
  let allRefunded = 0;
  for (const m of [...new Set([...Object.keys(taken), ...Object.keys(refunded)])].sort()) {
    const t = taken[m] ?? 0;
    const r = refunded[m] ?? 0;
    if (t <= 0 && r <= 0) continue;
    lines.push({ label: paymentMethodName(m), amount: t });
    if (r > 0) lines.push({ label: 'Refunded', amount: -r, indent: true }, { label: 'Net', amount: t - r, indent: true });
    allTaken += t;
    allRefunded += r;
  }
  if (lines.length === 0) return lines;
  if (allRefunded > 0) lines.push({ label: 'Total Taken', amount: allTaken, total: true }, { label: 'Total Refunded', amount: -allRefunded, total: true });
  lines.push({ label: 'Net Received', amount: allTaken - allRefunded, total: true });
  return lines;
}

/** What one method kept: what it took less what its refunds paid back by it. */
export const methodKept = (taken: Readonly<Record<string, number>>, refunded: Readonly<Record<string, number>>, method: string): number =>
  (taken[method] ?? 0) - (refunded[method] ?? 0);
