// The reports saved by themselves once a day is closed: each chosen report in each chosen
// format, into the configured folder, one failure never stopping the others.
import type { Settings } from '@/lib/bindings';
import { reportApi } from '@/lib/report-api';
import { settingsApi } from '@/lib/settings';
import { exportDayEndToCSV, exportDayEndToExcel, exportDayEndToPDF, type ExportContext } from './day-end';
import { setAutoExportFolder } from './save';
import { exportZReportToExcel, exportZReportToPDF } from './z-report';

type AutoFormat = 'excel' | 'csv' | 'pdf';
const AUTO_FORMATS: readonly AutoFormat[] = ['excel', 'csv', 'pdf'];

export interface AutoExportOutcome {
  exported: string[];
  errors: string[];
}

export function splitList(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(',')
    .map((p) => p.trim())
    .filter(Boolean);
}

export function exportContextFrom(settings: Pick<Settings, 'restaurantName' | 'gstNumber' | 'address' | 'phone' | 'currency' | 'locale'>): ExportContext {
  return {
    heading: { restaurantName: settings.restaurantName, gstNumber: settings.gstNumber, address: settings.address, phone: settings.phone },
    money: { currency: settings.currency || 'INR', locale: settings.locale || 'en-IN' },
  };
}

/** Runs one report in one format for `date`; an id without an export here fails as the catalogue says. */
async function exportOne(report: string, format: AutoFormat, date: string, ctx: ExportContext): Promise<void> {
  switch (report) {
    case 'day-end': {
      const summary = await reportApi.getDayEndSummary(date);
      if (format === 'excel') await exportDayEndToExcel(summary, ctx);
      else if (format === 'pdf') await exportDayEndToPDF(summary, ctx);
      else await exportDayEndToCSV(summary);
      return;
    }
    case 'z-report': {
      if (format === 'csv') return;
      const z = await reportApi.getZReport(date);
      if (format === 'excel') await exportZReportToExcel(z, ctx);
      else await exportZReportToPDF(z, ctx);
      return;
    }
    default:
      if (format === 'excel') throw new Error(`Unknown report type: ${report}`);
      throw new Error(`${report} cannot be exported automatically yet`);
  }
}

/** Exports the closed `date` when the settings ask for it; nothing when they do not. */
export async function runAutoExport(date: string, readSettings: () => Promise<Settings> = settingsApi.getSettings): Promise<AutoExportOutcome> {
  let settings: Settings;
  try {
    settings = await readSettings();
  } catch {
    return { exported: [], errors: ['Failed to load settings'] };
  }
  const outcome: AutoExportOutcome = { exported: [], errors: [] };
  if (!settings.autoExportEnabled || !settings.autoExportPath) return outcome;
  const formats = splitList(settings.autoExportFormats).filter((f): f is AutoFormat => AUTO_FORMATS.includes(f as AutoFormat));
  const ctx = exportContextFrom(settings);
  setAutoExportFolder(settings.autoExportPath);
  try {
    for (const report of splitList(settings.autoExportReports)) {
      for (const format of formats) {
        try {
          await exportOne(report, format, date, ctx);
          outcome.exported.push(`${report}-${date}.${format === 'excel' ? 'xlsx' : format}`);
        } catch (error) {
          outcome.errors.push(`${report} (${format}): ${error instanceof Error ? error.message : String(error)}`);
        }
      }
    }
  } finally {
    setAutoExportFolder('');
  }
  return outcome;
}
