import { command, publicCommand } from '@/lib/api-client';

/** The database backups of the Backup section; the screen never names a path of its own. */
export const backupApi = {
  createDatabaseBackup: command('create_database_backup', ['exportPath']),
  getBackupList: command('get_backup_list'),
  restoreDatabaseBackup: command('restore_database_backup', ['managerPin', 'backupFilename']),
  restartApp: publicCommand('restart_app'),
};
