// The settlement tracker of a range as a workbook and a PDF.
import type { SettlementReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile } from './save';
import { documentAmount, pdfPeriod, period, workbookAmount } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

type Figure = [label: string, value: number, kind: 'count' | 'amount' | 'percent'];

function summaryFigures(r: SettlementReport): Figure[] {
  const s = r.summary;
  return [
    ['Total POS Amount', s.totalPosAmount, 'amount'],
    ['Total Settled Amount', s.totalSettledAmount, 'amount'],
    ['Total Gateway Fees', s.totalGatewayFees, 'amount'],
    ['Total Discrepancy', s.totalDifference, 'amount'],
    ['Pending Count', s.pendingCount, 'count'],
    ['Settled Count', s.settledCount, 'count'],
    ['Disputed Count', s.disputedCount, 'count'],
    ['Avg Fee %', s.avgFeePercent, 'percent'],
  ];
}

export function settlementWorkbook(r: SettlementReport, ctx: ExportContext): Workbook {
  const book = new Workbook().add(
    'Summary',
    [...headingBlock(ctx.heading, 'Settlement Tracker Report', period(r.startDate, r.endDate)), [], ['Summary'], ['Metric', 'Value'], ...summaryFigures(r).map(([l, v, k]): Row => [l, k === 'count' ? v : workbookAmount(v)])],
    [22, 18],
  );
  if (r.lines.length > 0) {
    const money = (v: number | null) => (v === null ? '' : workbookAmount(v));
    book.add(
      'Lines',
      [
        ['Date', 'Method', 'Gateway', 'Txn Count', 'POS Amount', 'Settled Amount', 'Gateway Fees', 'Difference', 'Status', 'Bank Ref', 'Notes'],
        ...r.lines.map((l): Row => [l.settlementDate, l.paymentMethod, l.gatewayName ?? '', l.txnCount, workbookAmount(l.posAmount), money(l.settledAmount), money(l.gatewayFees), money(l.difference), l.status, l.bankReference ?? '', l.notes ?? '']),
      ],
      [12, 10, 14, 10, 14, 14, 14, 12, 10, 16, 24],
    );
  }
  return book;
}

export function settlementPdf(r: SettlementReport, ctx: ExportContext): PdfReport {
  const amount = (v: number | null) => (v === null ? '-' : documentAmount(v, ctx.money));
  const pdf = new PdfReport('portrait', ctx.now).heading(ctx.heading, 'Settlement Tracker Report', pdfPeriod(r.startDate, r.endDate));
  pdf.table(['Metric', 'Value'], summaryFigures(r).map(([l, v, k]) => [l, k === 'count' ? String(v) : k === 'percent' ? `${v}%` : amount(v)]));
  if (r.lines.length > 0) {
    pdf.section(
      'Settlement Lines',
      ['Date', 'Method', 'Gateway', 'Txns', 'POS Amount', 'Settled', 'Fees', 'Diff', 'Status'],
      r.lines.map((l) => [l.settlementDate, l.paymentMethod, l.gatewayName ?? '-', String(l.txnCount), amount(l.posAmount), amount(l.settledAmount), amount(l.gatewayFees), amount(l.difference), l.status]),
      { fontSize: 8 },
    );
  }
  return pdf;
}

export const exportSettlementReportToExcel = (r: SettlementReport, ctx: ExportContext) => saveReportFile(exportNames.settlements(r.startDate, r.endDate), 'excel', settlementWorkbook(r, ctx).bytes());
export const exportSettlementReportToPDF = (r: SettlementReport, ctx: ExportContext) => saveReportFile(exportNames.settlements(r.startDate, r.endDate), 'pdf', settlementPdf(r, ctx).bytes());
