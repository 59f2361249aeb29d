// The GSTR-1 return of a period: a workbook with one sheet per return table for review, and
// the JSON file in the GSTN's upload format.
import type { Gstr1CreditNote, Gstr1HsnRow, Gstr1Report } from '@/lib/bindings';
import { NO_SUPPLY_STATE, supplyState } from '@/lib/gst-state';
import { exportNames } from './catalogue';
import { saveReportFile, textBytes } from './save';
import { returnDate, roundHalfUp } from './values';
import { headingBlock, Workbook, type RestaurantHeading, type Row } from './workbook';

const amount = (v: number) => roundHalfUp(v, 2);
/**
 * The state the supplies are made from: the settings' state, else the GST number's. The
 * portal refuses a return without one, so no file is written that would carry "00".
 */
export function placeOfSupply(stateCode: string | null | undefined, gstin: string | null | undefined): string {
  const state = supplyState(stateCode, gstin);
  if (!state) throw new Error(NO_SUPPLY_STATE);
  return state.code;
}
/** A note's date, the day it was issued: its stamp's first ten characters, "YYYY-MM-DD". */
const noteDate = (note: Gstr1CreditNote) => returnDate(note.issuedDate.slice(0, 10));

/**
 * Registered buyers' notes stand on their own (CDNR). Every other note comes off the B2C supplies
 * of its rates, which the back end's `b2cs` already holds net of them: all supplies here are within
 * the state, and only a note against a supply to another state is one of CDNUR.
 */
export function splitCreditNotes(notes: readonly Gstr1CreditNote[]): { registered: Gstr1CreditNote[]; unregistered: Gstr1CreditNote[] } {
  const registered = notes.filter((n) => n.noteType === 'B2B' && Boolean(n.recipientGstin));
  const unregistered = notes.filter((n) => !registered.includes(n));
  return { registered, unregistered };
}

/** Groups in the order each key first appears. */
function groupBy<T>(items: readonly T[], key: (item: T) => string): [string, T[]][] {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const k = key(item);
    const list = groups.get(k);
    if (list) list.push(item);
    else groups.set(k, [item]);
  }
  return [...groups];
}

/**
 * Whether the return of a period ("MMYYYY") takes its HSN table (Table 12) by supply, to
 * registered buyers and to the others, as the portal does from the May 2025 period on; an
 * earlier period's keeps the one table.
 */
export function hsnBySupply(period: string): boolean {
  const month = Number(period.slice(0, 2));
  const year = Number(period.slice(2));
  return year * 100 + month >= 202505;
}

/** One row of Table 12: a service is filed under the unit "NA" with no quantity, as the back end names it. */
const hsnEntry = (h: Gstr1HsnRow, i: number) => ({
  num: i + 1,
  hsn_sc: h.hsnCode,
  desc: h.hsnCode,
  uqc: h.uqc,
  qty: h.quantity,
  val: amount(h.taxableValue + h.totalTax),
  txval: amount(h.taxableValue),
  rt: h.taxRate,
  camt: amount(h.cgst),
  samt: amount(h.sgst),
  iamt: 0,
  csamt: 0,
});

/** The return's numbers for the kinds of document issued. */
const DOCUMENT_KINDS: Record<string, number> = { Invoices: 1, 'Credit Notes': 5 };

const itemDetail = (rt: number, txval: number, camt: number, samt: number) => ({
  rt,
  txval: amount(txval),
  camt: amount(camt),
  samt: amount(samt),
  iamt: 0,
  csamt: 0,
});

/**
 * The upload file. `gt` and `cur_gt` are the previous and the current year's turnover, which the
 * return asks for itself and no setting here holds: they are left out, as the format allows.
 */
export function gstr1Json(report: Gstr1Report, stateCode?: string | null): Record<string, unknown> {
  const pos = placeOfSupply(stateCode, report.gstin);
  const out: Record<string, unknown> = {
    gstin: report.gstin,
    fp: report.period,
  };
  if (report.b2b.length > 0) {
    out.b2b = groupBy(report.b2b, (l) => l.customerGstin).map(([ctin, lines]) => ({
      ctin,
      inv: groupBy(lines, (l) => l.invoiceNumber).map(([inum, items]) => ({
        inum,
        idt: returnDate(items[0].invoiceDate),
        val: amount(items[0].invoiceValue),
        pos,
        rchrg: 'N',
        inv_typ: 'R',
        itms: items.map((l, i) => ({ num: i + 1, itm_det: itemDetail(l.taxRate, l.taxableValue, l.cgst, l.sgst) })),
      })),
    }));
  }
  if (report.b2cs.length > 0) {
    out.b2cs = report.b2cs.map((l) => ({
      sply_ty: 'INTRA',
      rt: l.taxRate,
      typ: 'OE',
      pos,
      txval: amount(l.taxableValue),
      camt: amount(l.cgst),
      samt: amount(l.sgst),
      iamt: 0,
      csamt: 0,
    }));
  }
  const { registered } = splitCreditNotes(report.creditNotes);
  // One item per rate of the note, each with its own taxable value and taxes.
  const noteItems = (n: Gstr1CreditNote) => n.items.map((item, i) => ({ num: i + 1, itm_det: itemDetail(item.taxRate, item.taxableValue, item.cgst, item.sgst) }));
  if (registered.length > 0) {
    out.cdnr = groupBy(registered, (n) => n.recipientGstin ?? '').map(([ctin, notes]) => ({
      ctin,
      nt: notes.map((n) => ({
        ntty: 'C',
        nt_num: n.creditNoteNumber,
        nt_dt: noteDate(n),
        val: amount(n.totalAmount),
        pos,
        rchrg: 'N',
        inv_typ: 'R',
        itms: noteItems(n),
      })),
    }));
  }
  if (hsnBySupply(report.period)) {
    // Each part summarises its own tables: b2b with cdnr, and b2cs net of its notes.
    const parts: Record<string, unknown> = {};
    if (report.hsnB2b.length > 0) parts.hsn_b2b = report.hsnB2b.map(hsnEntry);
    if (report.hsnB2c.length > 0) parts.hsn_b2c = report.hsnB2c.map(hsnEntry);
    if (Object.keys(parts).length > 0) out.hsn = parts;
  } else if (report.hsn.length > 0) {
    out.hsn = { data: report.hsn.map(hsnEntry) };
  }
  if (report.docSummary && report.docSummary.length > 0) {
    // One entry per kind of document, under the number the return gives that kind, each
    // series of it (one per terminal) a line of its own.
    out.doc_issue = {
      doc_det: groupBy(report.docSummary, (d) => d.docType).map(([docType, series]) => ({
        doc_num: DOCUMENT_KINDS[docType] ?? 1,
        docs: series.map((d, i) => ({ num: i + 1, from: d.fromNumber, to: d.toNumber, totnum: d.totalCount, cancel: d.cancelledCount, net_issue: d.netIssued })),
      })),
    };
  }
  return out;
}

export function gstr1Workbook(report: Gstr1Report, stateCode: string | null | undefined, heading?: RestaurantHeading): Workbook {
  const pos = placeOfSupply(stateCode, report.gstin);
  const sum = (values: number[]) => values.reduce((a, b) => a + b, 0);
  const { registered } = splitCreditNotes(report.creditNotes);
  const cdnrTax = amount(sum(registered.flatMap((n) => n.items.map((i) => i.cgst + i.sgst))));
  const book = new Workbook().add(
    'Summary',
    [
      ...headingBlock(heading, 'GSTR-1 Export', `Period: ${report.period}`),
      ['GSTIN', report.gstin || 'Not configured'],
      ['Place of Supply', pos],
      [],
      ['Summary'],
      ['Metric', 'Value'],
      ['Total Invoices', report.totalInvoices],
      ['B2B Taxable Value', amount(sum(report.b2b.map((l) => l.taxableValue)))],
      ['B2CS Taxable Value', amount(sum(report.b2cs.map((l) => l.taxableValue)))],
      ['Total Taxable Value', amount(report.totalTaxableValue)],
      ['Total CGST', amount(report.totalCgst)],
      ['Total SGST', amount(report.totalSgst)],
      ['Total Tax', amount(report.totalTax)],
      ['Grand Total', amount(report.totalTaxableValue + report.totalTax)],
      // What the tax report's net tax reads: the tables' tax less the registered buyers' notes.
      ['CDNR Tax', cdnrTax],
      ['Net Tax', amount(report.totalTax - cdnrTax)],
    ],
    [25, 20],
  );
  const sheet = (name: string, title: string, header: string[], rows: Row[]) => {
    if (rows.length > 0) book.add(name, [[title], [], header, ...rows], header.map(() => 15));
  };
  sheet(
    'B2B',
    'B2B Invoices (Section 4A)',
    ['Customer GSTIN', 'Invoice No.', 'Invoice Date', 'Invoice Value', 'Place of Supply', 'Reverse Charge', 'Invoice Type', 'Tax Rate (%)', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Cess'],
    report.b2b.map((l) => [l.customerGstin, l.invoiceNumber, returnDate(l.invoiceDate), amount(l.invoiceValue), pos, 'N', 'Regular', l.taxRate, amount(l.taxableValue), amount(l.cgst), amount(l.sgst), 0, 0]),
  );
  sheet(
    'B2CS',
    'B2C Small (Section 7)',
    ['Supply Type', 'Type', 'Place of Supply', 'Tax Rate (%)', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Cess'],
    report.b2cs.map((l) => ['INTRA', 'OE', pos, l.taxRate, amount(l.taxableValue), amount(l.cgst), amount(l.sgst), 0, 0]),
  );
  const hsnHeader = ['HSN Code', 'Description', 'UQC', 'Quantity', 'Tax Rate (%)', 'Total Value', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Cess'];
  const hsnRows = (rows: readonly Gstr1HsnRow[]): Row[] =>
    rows.map((h) => [h.hsnCode, h.description, h.uqc, h.quantity, h.taxRate, amount(h.taxableValue + h.totalTax), amount(h.taxableValue), amount(h.cgst), amount(h.sgst), 0, 0]);
  // The review carries Table 12 in the form the upload file has for the period.
  if (hsnBySupply(report.period)) {
    sheet('HSN B2B', 'HSN Summary — B2B Supplies (Section 12)', hsnHeader, hsnRows(report.hsnB2b));
    sheet('HSN B2C', 'HSN Summary — B2C Supplies (Section 12)', hsnHeader, hsnRows(report.hsnB2c));
  } else {
    sheet('HSN Summary', 'HSN Summary (Section 12)', hsnHeader, hsnRows(report.hsn));
  }
  // A row per rate of each note, each citing the invoice it reduces.
  sheet(
    'CDNR',
    'Credit/Debit Notes — Registered (Section 9A)',
    ['Recipient GSTIN', 'Note Type', 'Note No.', 'Note Date', 'Note Value', 'Place of Supply', 'Reverse Charge', 'Invoice Type', 'Invoice No.', 'Invoice Date', 'Tax Rate (%)', 'Taxable Value', 'CGST', 'SGST', 'IGST', 'Cess'],
    registered.flatMap((n) =>
      n.items.map((i) => [n.recipientGstin, 'C', n.creditNoteNumber, noteDate(n), amount(n.totalAmount), pos, 'N', 'Regular', n.originalInvoiceSerial,
        returnDate(n.originalInvoiceDate), i.taxRate, amount(i.taxableValue), amount(i.cgst), amount(i.sgst), 0, 0]),
    ),
  );
  sheet(
    'Doc Summary',
    'Document Summary (Section 13)',
    ['Document Type', 'From No.', 'To No.', 'Total', 'Cancelled', 'Net Issued'],
    (report.docSummary ?? []).map((d) => [d.docType, d.fromNumber, d.toNumber, d.totalCount, d.cancelledCount, d.netIssued]),
  );
  return book;
}

export const exportGstr1ToExcel = (report: Gstr1Report, stateCode?: string | null, heading?: RestaurantHeading) =>
  saveReportFile(exportNames.gstr1(report.period), 'excel', gstr1Workbook(report, stateCode, heading).bytes());

export const exportGstr1ToJson = (report: Gstr1Report, stateCode?: string | null) =>
  saveReportFile(exportNames.gstr1(report.period), 'json', textBytes(JSON.stringify(gstr1Json(report, stateCode), null, 2)), { alwaysAsk: true });
