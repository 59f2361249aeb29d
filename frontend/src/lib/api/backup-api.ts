import { command } from '../api-client';

export const backupApi = {
  createDatabaseBackup: command('create_database_backup', ['exportPath']),
  getBackupList: command('get_backup_list'),
  restoreDatabaseBackup: command('restore_database_backup', ['managerPin', 'backupFilename']),
};
