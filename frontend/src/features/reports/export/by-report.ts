// One report's file in one format, from the report's data for a date range: what both the
// Reports panel's buttons and the export after a day close run.
import { reportApi } from '@/lib/report-api';
import { exportDayEndToCSV, exportDayEndToExcel, exportDayEndToPDF, type ExportContext } from './day-end';
import {
  exportCashDrawerReportToCSV,
  exportCashDrawerReportToExcel,
  exportCashDrawerReportToPDF,
  exportSalesReportToCSV,
  exportSalesReportToExcel,
  exportSalesReportToPDF,
} from './sales-and-cash';
import { exportGstr1ToExcel } from './gstr1';
import {
  exportItemSalesReportToCSV,
  exportItemSalesReportToExcel,
  exportItemSalesReportToPDF,
  exportKotTimingReportToExcel,
  exportKotTimingReportToPDF,
  exportKotTimingToCSV,
  exportTaxReportToCSV,
  exportTaxReportToExcel,
  exportTaxReportToPDF,
} from './items-tax-kot';
import { exportSettlementReportToExcel, exportSettlementReportToPDF } from './settlements';
import { exportStaffPerformanceToCSV, exportStaffReportToExcel, exportStaffReportToPDF } from './staff';
import { exportZReportToExcel, exportZReportToPDF } from './z-report';

export type ReportFormat = 'excel' | 'csv' | 'pdf';

/** The reports that have files here, by the ids the settings and the panel use. */
export const REPORTS_WITH_FILES = ['day-end', 'z-report', 'sales', 'items', 'tax', 'cash', 'staff', 'kot', 'settle'] as const;

/** Reports the settings can choose whose files are not written here yet. */
const NOT_YET = new Set(['stock']);

export function hasFiles(report: string): boolean {
  return (REPORTS_WITH_FILES as readonly string[]).includes(report);
}

export interface ExportOptions {
  /** The Reports panel's tax workbook is followed by the GSTR-1 workbook of the same range. */
  withGstr1?: { stateCode: string | null | undefined };
}

/** Fetches and saves; false when no file was made (a day without a Z report, a Z report as CSV). */
export async function exportReport(report: string, format: ReportFormat, start: string, end: string, ctx: ExportContext, options: ExportOptions = {}): Promise<boolean> {
  switch (report) {
    case 'day-end': {
      const summary = await reportApi.getDayEndSummary(start);
      if (format === 'excel') return exportDayEndToExcel(summary, ctx);
      if (format === 'pdf') return exportDayEndToPDF(summary, ctx);
      return exportDayEndToCSV(summary);
    }
    case 'z-report': {
      if (format === 'csv') return false;
      const z = await reportApi.getZReport(start);
      return format === 'excel' ? exportZReportToExcel(z, ctx) : exportZReportToPDF(z, ctx);
    }
    case 'sales': {
      const sales = await reportApi.getSalesReport(start, end);
      if (format === 'excel') return exportSalesReportToExcel(sales, ctx);
      if (format === 'pdf') return exportSalesReportToPDF(sales, ctx);
      return exportSalesReportToCSV(sales);
    }
    case 'items': {
      const items = await reportApi.getItemSalesReport(start, end, undefined, 500);
      if (format === 'excel') return exportItemSalesReportToExcel(items, ctx);
      if (format === 'pdf') return exportItemSalesReportToPDF(items, ctx);
      return exportItemSalesReportToCSV(items);
    }
    case 'tax': {
      const tax = await reportApi.getTaxReportExtended(start, end);
      if (format === 'pdf') return exportTaxReportToPDF(tax, ctx);
      if (format === 'csv') return exportTaxReportToCSV(tax);
      const written = await exportTaxReportToExcel(tax, ctx);
      if (options.withGstr1) {
        // The return's workbook is a companion: the tax file stands without it.
        await reportApi
          .getGstr1Data(start, end)
          .then((data) => exportGstr1ToExcel(data, options.withGstr1?.stateCode, ctx.heading))
          .catch(() => undefined);
      }
      return written;
    }
    case 'staff': {
      const [performance, attendance] = await Promise.all([reportApi.getWaiterPerformance(start, end), reportApi.getStaffAttendance(start, end)]);
      if (format === 'excel') return exportStaffReportToExcel(performance, attendance, ctx);
      if (format === 'pdf') return exportStaffReportToPDF(performance, attendance, ctx);
      return exportStaffPerformanceToCSV(performance, attendance);
    }
    case 'kot': {
      const kot = await reportApi.getKotTimingReport(start, end);
      if (format === 'excel') return exportKotTimingReportToExcel(kot, ctx);
      if (format === 'pdf') return exportKotTimingReportToPDF(kot, ctx);
      return exportKotTimingToCSV(kot);
    }
    case 'cash': {
      const drawer = await reportApi.getCashDrawerReport(start, end);
      if (format === 'excel') return exportCashDrawerReportToExcel(drawer, ctx);
      if (format === 'pdf') return exportCashDrawerReportToPDF(drawer, ctx);
      return exportCashDrawerReportToCSV(drawer);
    }
    case 'settle': {
      if (format === 'csv') return false;
      const settlements = await reportApi.getSettlementReport(start, end);
      return format === 'excel' ? exportSettlementReportToExcel(settlements, ctx) : exportSettlementReportToPDF(settlements, ctx);
    }
    default:
      if (NOT_YET.has(report)) throw new Error(`${report} has no ${format} export yet`);
      if (format === 'excel') throw new Error(`Unknown report type: ${report}`);
      return false;
  }
}
