// The two ways the owner keeps the recovery key. It is shown only once, so neither may
// claim success it did not have.
import { setupApi } from '@/lib/api';
import { notify } from '@/lib/notify';
import { saveDialog } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';

export const RECOVERY_KEY_FILE_NAME = 'tavolyn-recovery-key.txt';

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

/** Asks where to save the key and writes it there; a cancelled dialog does nothing. */
export async function saveRecoveryKeyToFile(recoveryKey: string): Promise<void> {
  try {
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
