// Staff performance with attendance as a workbook, a PDF and a CSV file.
import type { StaffAttendanceSummary, WaiterPerformanceReport } from '@/lib/bindings';
import { exportNames } from './catalogue';
import type { ExportContext } from './day-end';
import { PdfReport } from './pdf';
import { saveReportFile, textBytes } from './save';
import { csvAmount, csvEscape, documentAmount, pdfPeriod, period, roundHalfUp, workbookAmount, workbookOneDecimal } from './values';
import { headingBlock, Workbook, type Row } from './workbook';

const PERFORMANCE = ['Rank', 'Name', 'Role', 'Orders', 'Revenue', 'Avg Order', 'Items', 'KOTs', 'Avg KOT Time (min)', 'Discounts'];
const ATTENDANCE = ['Name', 'Role', 'Sessions', 'Hours', 'Days Active', 'First Login', 'Last Activity'];
const oneDecimal = (v: number) => roundHalfUp(v, 1).toFixed(1);

export function staffWorkbook(p: WaiterPerformanceReport, a: StaffAttendanceSummary, ctx: ExportContext): Workbook {
  return new Workbook()
    .add(
      'Performance',
      [
        ...headingBlock(ctx.heading, 'Staff Performance Report', period(p.startDate, p.endDate)),
        [],
        PERFORMANCE,
        ...p.staff.map((s): Row => [s.revenueRank, s.displayName, s.role, s.totalOrders, workbookAmount(s.totalRevenue), workbookAmount(s.averageOrderValue), s.itemsSold, s.totalKots, workbookOneDecimal(s.avgKotCompletionMins), workbookAmount(s.discountsGiven)]),
        [],
        ['Totals', null, null, p.summaryTotalOrders, workbookAmount(p.summaryTotalRevenue), null, p.summaryTotalItems, p.summaryTotalKots, workbookOneDecimal(p.summaryAvgCompletionMins), null],
      ],
      [8, 20, 12, 10, 14, 12, 10, 10, 18, 12],
    )
    .add(
      'Attendance',
      [['Staff Attendance Report'], [period(a.startDate, a.endDate)], [], ATTENDANCE, ...a.staff.map((s): Row => [s.displayName, s.role, s.totalSessions, workbookOneDecimal(s.totalHours), s.daysActive, s.firstLogin, s.lastActivity])],
      [20, 12, 10, 10, 12, 20, 20],
    );
}

export function staffPdf(p: WaiterPerformanceReport, a: StaffAttendanceSummary, ctx: ExportContext): PdfReport {
  const amount = (v: number) => documentAmount(v, ctx.money);
  const pdf = new PdfReport('landscape', ctx.now).heading(ctx.heading, 'Staff Performance Report', pdfPeriod(p.startDate, p.endDate));
  pdf.table(
    PERFORMANCE.map((h) => (h === 'Avg KOT Time (min)' ? 'Avg KOT (min)' : h)),
    p.staff.map((s) => [String(s.revenueRank), s.displayName, s.role, String(s.totalOrders), amount(s.totalRevenue), amount(s.averageOrderValue), String(s.itemsSold), String(s.totalKots), oneDecimal(s.avgKotCompletionMins), amount(s.discountsGiven)]),
    { fontSize: 9 },
  );
  pdf.section('Attendance', ATTENDANCE, a.staff.map((s) => [s.displayName, s.role, String(s.totalSessions), oneDecimal(s.totalHours), String(s.daysActive), s.firstLogin ?? '', s.lastActivity ?? '']), { fontSize: 9, newPageAbove: 150 });
  return pdf;
}

export function staffCsv(p: WaiterPerformanceReport, a: StaffAttendanceSummary): string {
  return [
    'Staff Performance Report',
    `Period,${p.startDate} to ${p.endDate}`,
    '',
    'Summary',
    'Metric,Value',
    `Total Orders,${p.summaryTotalOrders}`,
    `Total Revenue,${csvAmount(p.summaryTotalRevenue)}`,
    `Total Items,${p.summaryTotalItems}`,
    `Total KOTs,${p.summaryTotalKots}`,
    `Avg KOT Completion (min),${oneDecimal(p.summaryAvgCompletionMins)}`,
    '',
    'Performance',
    PERFORMANCE.join(','),
    ...p.staff.map((s) => [s.revenueRank, csvEscape(s.displayName), s.role, s.totalOrders, csvAmount(s.totalRevenue), csvAmount(s.averageOrderValue), s.itemsSold, s.totalKots, oneDecimal(s.avgKotCompletionMins), csvAmount(s.discountsGiven)].join(',')),
    '',
    'Attendance',
    ATTENDANCE.join(','),
    ...a.staff.map((s) => [csvEscape(s.displayName), s.role, s.totalSessions, oneDecimal(s.totalHours), s.daysActive, s.firstLogin ?? '', s.lastActivity ?? ''].join(',')),
  ].join('\n');
}

export const exportStaffReportToExcel = (p: WaiterPerformanceReport, a: StaffAttendanceSummary, ctx: ExportContext) => saveReportFile(exportNames.staff(p.startDate, p.endDate), 'excel', staffWorkbook(p, a, ctx).bytes());
export const exportStaffReportToPDF = (p: WaiterPerformanceReport, a: StaffAttendanceSummary, ctx: ExportContext) => saveReportFile(exportNames.staff(p.startDate, p.endDate), 'pdf', staffPdf(p, a, ctx).bytes());
export const exportStaffPerformanceToCSV = (p: WaiterPerformanceReport, a: StaffAttendanceSummary) => saveReportFile(exportNames.staff(p.startDate, p.endDate), 'csv', textBytes(staffCsv(p, a)));
