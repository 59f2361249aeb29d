import { command } from '../api-client';

export const rbacApi = {
  getRoles: command('get_roles'),
  getRole: command('get_role', ['roleId']),
  getPermissions: command('get_permissions'),
  getCurrentUserPermissions: command('get_current_user_permissions'),
  checkPermission: command('check_permission', ['permission']),
  createRole: command('create_role', ['input']),
  updateRole: command('update_role', ['roleId', 'input']),
  deleteRole: command('delete_role', ['roleId']),
  assignRoleToUser: command('assign_role_to_user', ['input']),
};
