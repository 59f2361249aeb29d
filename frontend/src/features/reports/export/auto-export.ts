// The reports saved by themselves once a day is closed: each chosen report in each chosen
// format, into the configured folder, one failure never stopping the others.
import type { Settings } from '@/lib/bindings';
import { settingsApi } from '@/lib/settings';
import type { ExportContext } from './day-end';
import { setAutoExportFolder } from './save';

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
  // The file writers are large; they load with the first export, not with the till.
  const { exportReport } = await import('./by-report');
  setAutoExportFolder(settings.autoExportPath);
  try {
    for (const report of splitList(settings.autoExportReports)) {
      for (const format of formats) {
        try {
          await exportReport(report, format, date, date, ctx);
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
