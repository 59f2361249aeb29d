// The one way a finished report file leaves the page: into the automatic export folder while
// a day-close export runs, else where the person picks in the save dialog, else (in a browser,
// which has no save dialog) as a download under the name the desktop would give it.
import { reportApi } from '@/lib/report-api';
import { downloadFile, saveDialog, savesAsDownload } from '@/lib/platform';

export type FileFormat = 'excel' | 'pdf' | 'csv' | 'json';

export const FILE_FORMATS: Record<FileFormat, { extension: string; title: string; filter: string; mime: string }> = {
  excel: { extension: 'xlsx', title: 'Save Excel Report', filter: 'Excel', mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
  pdf: { extension: 'pdf', title: 'Save PDF Report', filter: 'PDF', mime: 'application/pdf' },
  csv: { extension: 'csv', title: 'Save CSV Report', filter: 'CSV', mime: 'text/csv;charset=utf-8' },
  json: { extension: 'json', title: 'Save GSTR-1 JSON', filter: 'JSON', mime: 'application/json' },
};

let autoExportFolder = '';

/** While set, every save goes to this folder without a dialog; cleared with ''. */
export function setAutoExportFolder(folder: string): void {
  autoExportFolder = folder;
}

/** Splits a chosen path at its last separator, either kind. */
export function splitChosenPath(path: string): { folder: string; fileName: string } {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return { folder: cut < 0 ? '' : path.slice(0, cut), fileName: path.slice(cut + 1) };
}

export interface SaveOptions {
  /** The GSTR-1 upload file is always placed by hand. */
  alwaysAsk?: boolean;
}

/** Writes `bytes` as `baseName` in `format`; false when the person cancelled the dialog. */
export async function saveReportFile(baseName: string, format: FileFormat, bytes: Uint8Array, options: SaveOptions = {}): Promise<boolean> {
  const spec = FILE_FORMATS[format];
  const fileName = `${baseName}.${spec.extension}`;
  if (autoExportFolder && !options.alwaysAsk) {
    await reportApi.saveExportFile(autoExportFolder, fileName, Array.from(bytes));
    return true;
  }
  if (savesAsDownload()) {
    downloadFile(fileName, bytes, spec.mime);
    return true;
  }
  const chosen = await saveDialog({ title: spec.title, defaultPath: fileName, filters: [{ name: spec.filter, extensions: [spec.extension] }] });
  if (!chosen) return false;
  const { folder, fileName: name } = splitChosenPath(chosen);
  await reportApi.saveExportFile(folder, name, Array.from(bytes));
  return true;
}

/** Text files are UTF-8 without a byte-order mark. */
export function textBytes(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}
