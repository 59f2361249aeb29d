import { command } from '../api-client';

export const terminalSyncApi = {
  getTerminalConfig: command('get_terminal_config'),
  updateTerminalConfig: command('update_terminal_config', ['config']),
  getSyncState: command('get_sync_state'),
  isPrimary: command('is_primary'),
  getAllTableLocks: command('get_all_table_locks'),
};
