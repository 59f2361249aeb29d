import { command } from '../api-client';

export const userApi = {
  getUsers: command('get_users', ['activeOnly']),
  getUser: command('get_user', ['id']),
  createUser: command('create_user', ['input', 'createdBy']),
  updateUser: command('update_user', ['id', 'input', 'updatedBy']),
  updateOwnProfile: command('update_own_profile', ['input']),
  changePassword: command('change_password', ['userId', 'input', 'changedBy']),
  setUserPin: command('set_user_pin', ['userId', 'input']),
  deactivateUser: command('deactivate_user', ['id', 'deactivatedBy']),
  resetUserPassword: command('reset_user_password', ['userId', 'newPassword', 'resetBy']),
};
