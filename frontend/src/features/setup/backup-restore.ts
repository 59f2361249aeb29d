// The set-up's restore of a backup. The desktop's dialog names a file of any folder, which the
// back end reads where it lies; a browser has no such dialog, so the chosen file's bytes are
// uploaded in parts to a staging file beside the database, and the restore then takes that.
import { blobBase64 } from '@/lib/blob-base64';
import { errorMessage } from '@/lib/utils';
import { setupApi } from './api';

/** A part small enough that its Base64 stays well inside the host's limit for one call. */
export const UPLOAD_PART_BYTES = 2 * 1024 * 1024;

/** What the owner chose: a path from the desktop's dialog, or a file picked in the browser. */
export type ChosenBackup = { kind: 'path'; path: string; name: string } | { kind: 'file'; file: File; name: string };

/** The last part of a path, whichever separator it uses. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** Sends the file in parts of `partBytes`, in order; `progress` hears the share sent so far (0 to 1). */
export async function uploadBackup(file: File, progress: (share: number) => void = () => undefined, partBytes = UPLOAD_PART_BYTES): Promise<void> {
  let offset = 0;
  do {
    const part = file.slice(offset, offset + partBytes);
    offset = Number(await setupApi.stageBackupUpload(offset, await blobBase64(part, 'Failed to read the backup file')));
    progress(file.size === 0 ? 1 : offset / file.size);
  } while (offset < file.size);
}

/**
 * Which file the back end holds staged: the last one uploaded whole. A refused restore (a wrong PIN, say) keeps it
 * there, so that the next attempt sends nothing again.
 */
export type StagedUpload = { file: File | null };

const NOTHING_STAGED = 'No backup file was uploaded';

/**
 * Uploads the file unless it is the one staged already, then restores it with the backup's manager PIN; answers with
 * the restaurant's name.
 */
export async function restoreChosenBackup(
  chosen: ChosenBackup,
  managerPin: string,
  progress?: (share: number) => void,
  staged: StagedUpload = { file: null },
): Promise<string> {
  if (chosen.kind === 'path') return setupApi.restoreBackupAtSetup(managerPin, chosen.path);
  const upload = async () => {
    staged.file = null;
    await uploadBackup(chosen.file, progress);
    staged.file = chosen.file;
  };
  if (staged.file !== chosen.file) {
    await upload();
    return setupApi.restoreBackupAtSetup(managerPin, null);
  }
  progress?.(1);
  try {
    return await setupApi.restoreBackupAtSetup(managerPin, null);
  } catch (e) {
    // Gone meanwhile (the set-up was left elsewhere): sent once more.
    if (errorMessage(e) !== NOTHING_STAGED) throw e;
    await upload();
    return setupApi.restoreBackupAtSetup(managerPin, null);
  }
}
