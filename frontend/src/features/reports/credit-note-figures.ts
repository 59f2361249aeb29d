// The credit-note report's figures as the screen and the files both name them.
import type { CreditNoteReport } from '@/lib/bindings';

/** Whether the report's tax is GST's, with its CGST, SGST and the VAT on liquor apart. */
export const isGst = (r: Pick<CreditNoteReport, 'taxRegime'>) => (r.taxRegime || 'india_gst') === 'india_gst';

/**
 * "Tax on Notes": the tax of every standing note of the range, whole refunds' too, with the VAT on liquor under GST and
 * every component under another regime. The Z's "Tax Reversed" is another figure: only the notes that came off the day's sales.
 */
export function taxOnNotes(r: Pick<CreditNoteReport, 'taxRegime' | 'totalTaxReversed' | 'vatReversed' | 'taxComponents'>): number {
  return isGst(r) ? r.totalTaxReversed + r.vatReversed : r.taxComponents.reduce((n, c) => n + c.totalAmount, 0);
}
