// Which purchase orders the list shows: a search on the number and the supplier, and dates that
// bound only the orders already finished with (open ones always show).
import type { PurchaseOrder } from '@/lib/bindings';
import { formatQuantity } from '@/lib/stock-text';
import { counted } from '@/lib/format';

const OPEN = new Set(['draft', 'submitted', 'partial']);

/** A stored "YYYY-MM-DD[ HH:MM:SS]" text as a local moment. */
const localMoment = (text: string) => new Date(text.length > 10 ? text.replace(' ', 'T') : `${text}T00:00:00`);

export function visibleOrders(orders: readonly PurchaseOrder[], search: string, from: string, to: string): PurchaseOrder[] {
  const needle = search.trim().toLowerCase();
  const start = from ? new Date(`${from}T00:00:00.000`) : null;
  const end = to ? new Date(`${to}T23:59:59.999`) : null;
  return orders.filter((po) => {
    if (needle && !po.poNumber.toLowerCase().includes(needle) && !(po.supplierName ?? '').toLowerCase().includes(needle)) return false;
    if (OPEN.has(po.status)) return true;
    const when = localMoment(po.status === 'received' && po.receivedDate ? po.receivedDate : po.orderDate);
    if (start && when < start) return false;
    if (end && when > end) return false;
    return true;
  });
}

export interface ReceiptProgress {
  text: string;
  tone: 'done' | 'partial' | 'none';
}

/**
 * How far an order's goods have arrived. Its quantities add up only while every line counts in
 * one unit ("12/20 kg received (60%)"); an order of pieces, millilitres and kilograms counts its
 * lines instead ("1/3 lines received").
 */
export function receiptProgress(po: Pick<PurchaseOrder, 'totalOrdered' | 'totalReceived' | 'lineUnit' | 'lineCount' | 'linesReceived'>): ReceiptProgress {
  if (po.lineUnit != null) {
    const tone = po.totalReceived >= po.totalOrdered ? 'done' : po.totalReceived > 0 ? 'partial' : 'none';
    const unit = po.lineUnit ? ` ${po.lineUnit}` : '';
    return { text: `${formatQuantity(po.totalReceived)}/${formatQuantity(po.totalOrdered)}${unit} received (${Math.round((po.totalReceived / po.totalOrdered) * 100)}%)`, tone };
  }
  const tone = po.linesReceived >= po.lineCount ? 'done' : po.totalReceived > 0 ? 'partial' : 'none';
  return { text: `${po.linesReceived}/${counted(po.lineCount, 'line')} received`, tone };
}

export interface TaxSettings {
  taxRegime?: string;
  defaultGstRate?: number | null;
  vatRate?: number | null;
  stateTaxRate?: number | null;
  cityTaxRate?: number | null;
  countyTaxRate?: number | null;
}

/** The rates a purchase line offers under the restaurant's tax regime, their labels and the default. */
export function lineTaxRates(s: TaxSettings | undefined): { rates: { value: number; label: string }[]; defaultRate: number; custom: boolean } {
  const regime = s?.taxRegime ?? 'india_gst';
  const plain = (rates: number[]) => rates.map((r) => ({ value: r, label: `${r}%` }));
  switch (regime) {
    case 'india_gst':
      return { rates: [0, 5, 12, 18, 28].map((r) => ({ value: r, label: r === 0 ? '0%' : `${r}% GST` })), defaultRate: s?.defaultGstRate ?? 18, custom: false };
    case 'simple_vat':
      return { rates: plain([0, 5, 10, 15, 20, 25]), defaultRate: s?.vatRate ?? 10, custom: true };
    case 'us_sales_tax':
      return { rates: plain([0]), defaultRate: (s?.stateTaxRate ?? 0) + (s?.cityTaxRate ?? 0) + (s?.countyTaxRate ?? 0), custom: true };
    default:
      return { rates: plain([0, 5, 12, 18, 28]), defaultRate: 18, custom: true };
  }
}
