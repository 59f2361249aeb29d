// Set-up runs before anyone has signed in: none of these calls carries a session token.
import { publicCommand } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const setupApi = {
  checkSetupStatus: publicCommand('check_setup_status'),
  completeSetup: publicCommand('complete_setup_wizard', ['input']),
  scanForPrimary: publicCommand('scan_for_primary'),
  joinExistingSetup: publicCommand('join_existing_setup', ['input']),
  restartApp: publicCommand('restart_app'),
  saveRecoveryKeyFile: publicCommand('save_recovery_key_file', ['filePath', 'recoveryKey']),
  startPostSetupServices: publicCommand('start_post_setup_services'),
  stageBackupUpload: publicCommand('stage_backup_upload', ['offset', 'bytes']),
  restoreBackupAtSetup: publicCommand('restore_backup_at_setup', ['managerPin', 'backupPath']),
  discardBackupUpload: publicCommand('discard_backup_upload'),
};

export const setupKeys = {
  all: queryKey(QUERY_ROOTS.setup),
  status: queryKey(QUERY_ROOTS.setup, 'status'),
  scan: queryKey(QUERY_ROOTS.setup, 'scan'),
};
