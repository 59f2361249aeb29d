// The two ways the owner keeps the recovery key. It is shown only once, so neither may
// claim success it did not have.
import { setupApi } from './api';
import { notify } from '@/lib/notify';
import { downloadTextFile, saveDialog, savesAsDownload } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';

export const RECOVERY_KEY_FILE_NAME = 'tavolyn-recovery-key.txt';

/** The file's text, line for line as the desktop writes it. */
export function recoveryKeyFileText(recoveryKey: string): string {
  return [
    'Tavolyn POS \u2014 Owner Recovery Key',
    '='.repeat(34),
    '',
    `Recovery Key: ${recoveryKey}`,
    '',
    'Keep this file in a safe place.',
    'This key is needed to reset your password if you forget it.',
    'Do not share this key with anyone.',
    '',
  ].join('\n');
}

/** Writes the key to the clipboard; true only once the write has succeeded. */
export async function copyRecoveryKey(recoveryKey: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) throw new Error('The clipboard is not available here');
    await navigator.clipboard.writeText(recoveryKey);
    return true;
  } catch (error) {
    notify.error('Failed to copy recovery key', { description: errorMessage(error) });
    return false;
  }
}

/**
 * Asks where to save the key and writes it there; a cancelled dialog does nothing. In a browser,
 * which has no save dialog, the file is handed over as a download under the same name.
 */
export async function saveRecoveryKeyToFile(recoveryKey: string): Promise<void> {
  try {
    if (savesAsDownload()) {
      downloadTextFile(RECOVERY_KEY_FILE_NAME, recoveryKeyFileText(recoveryKey));
      notify.success('Recovery key downloaded', {
        description: `Your browser received ${RECOVERY_KEY_FILE_NAME}; keep it somewhere safe.`,
      });
      return;
    }
    const path = await saveDialog({
      title: 'Save Recovery Key',
      defaultPath: RECOVERY_KEY_FILE_NAME,
      filters: [{ name: 'Text File', extensions: ['txt'] }],
    });
    if (!path) return;
    await setupApi.saveRecoveryKeyFile(path, recoveryKey);
    notify.success('Recovery key saved to file');
  } catch (error) {
    notify.error('Failed to save file', { description: errorMessage(error) });
  }
}
