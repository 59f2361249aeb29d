import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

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

export const userKeys = {
  all: queryKey(QUERY_ROOTS.users),
  list: queryKey(QUERY_ROOTS.users, 'list', 'all'),
  detail: (id: string) => queryKey(QUERY_ROOTS.users, 'detail', id),
};
