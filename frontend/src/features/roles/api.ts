import { command } from '@/lib/api-client';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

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

export const rbacKeys = {
  all: queryKey(QUERY_ROOTS.rbac),
  roles: queryKey(QUERY_ROOTS.rbac, 'roles'),
  role: (id: string) => queryKey(QUERY_ROOTS.rbac, 'role', id),
  permissions: queryKey(QUERY_ROOTS.rbac, 'permissions'),
};
