import { command, publicCommand } from '../api-client';

export const authApi = {
  login: publicCommand('login', ['input']),
  pinLogin: publicCommand('pin_login', ['input']),
  logout: publicCommand('logout', ['token']),
  validateSession: publicCommand('validate_session', ['token']),
  refreshSession: publicCommand('refresh_session', ['token']),
  getUserPermissions: command('get_user_permissions', ['userId']),
  getActiveUsersForLogin: publicCommand('get_active_users_for_login'),
  getDefaultLoginMode: publicCommand('get_default_login_mode'),
  verifyUserPin: publicCommand('verify_user_pin', ['token', 'pin']),
  unlockUserAccount: command('unlock_user_account', ['userId', 'managerPin']),
};
