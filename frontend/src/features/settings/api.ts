import { command, publicCommand } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export const settingsApi = {
  getSettings: command('get_settings'),
  getBusinessDate: command('get_current_business_date'),
  updateSettings: command('update_settings', ['input']),
  hasManagerPin: command('has_manager_pin'),
  verifyManagerPin: command('verify_manager_pin', ['pin']),
  updateManagerPin: command('update_manager_pin', ['currentPin', 'newPin']),
  resetManagerPin: command('reset_manager_pin', ['ownerPassword', 'newPin']),
  regenerateRecoveryKey: command('regenerate_recovery_key', ['managerPin']),
  getKdsSettings: command('get_kds_settings'),
  updateKdsSettings: command('update_kds_settings', ['warningThreshold', 'overdueThreshold']),
  getKdsAccessInfo: command('get_kds_access_info'),
  getOpenOrderCount: command('get_open_order_count'),
};

/** The database backups of the Backup section; the screen never names a path of its own. */
export const backupApi = {
  createDatabaseBackup: command('create_database_backup', ['exportPath']),
  getBackupList: command('get_backup_list'),
  restoreDatabaseBackup: command('restore_database_backup', ['managerPin', 'backupFilename']),
  restartApp: publicCommand('restart_app'),
};

export const settingsKeys = {
  all: queryKey(QUERY_ROOTS.settings),
  current: queryKey(QUERY_ROOTS.settings, 'current'),
  hasManagerPin: queryKey(QUERY_ROOTS.settings, 'hasManagerPin'),
  kdsAccessInfo: queryKey(QUERY_ROOTS.settings, 'kdsAccessInfo'),
  backups: queryKey(QUERY_ROOTS.settings, 'backups'),
};
