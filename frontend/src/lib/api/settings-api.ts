import { command } from '../api-client';

export const settingsApi = {
  getSettings: command('get_settings'),
  getBusinessDate: command('get_current_business_date'),
  updateSettings: command('update_settings', ['input']),
  hasManagerPin: command('has_manager_pin'),
  regenerateRecoveryKey: command('regenerate_recovery_key', ['managerPin']),
  getKdsSettings: command('get_kds_settings'),
  updateKdsSettings: command('update_kds_settings', ['warningThreshold', 'overdueThreshold']),
  getKdsAccessInfo: command('get_kds_access_info'),
};
