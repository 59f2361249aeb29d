// The session's commands: signing in, checking and ending a session, the sign-in screen's
// user list and mode, the lock screen's PIN check and the owner's recovery. They live in
// lib/ rather than in a feature because every feature reads the session they make.
import { command, publicCommand } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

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
  recoverWithKey: publicCommand('recover_with_key', ['recoveryKey', 'newPassword']),
};

export const authKeys = {
  all: queryKey(QUERY_ROOTS.auth),
  session: queryKey(QUERY_ROOTS.auth, 'session'),
  activeUsers: queryKey(QUERY_ROOTS.auth, 'activeUsers'),
};
