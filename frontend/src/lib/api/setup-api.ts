import { publicCommand } from '../api-client';

export const setupApi = {
  checkSetupStatus: publicCommand('check_setup_status'),
  completeSetup: publicCommand('complete_setup_wizard', ['input']),
  scanForPrimary: publicCommand('scan_for_primary'),
  joinExistingSetup: publicCommand('join_existing_setup', ['input']),
  restartApp: publicCommand('restart_app'),
  saveRecoveryKeyFile: publicCommand('save_recovery_key_file', ['filePath', 'recoveryKey']),
  startPostSetupServices: publicCommand('start_post_setup_services'),
  recoverWithKey: publicCommand('recover_with_key', ['recoveryKey', 'newPassword']),
};
