import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/features/auth/stores/auth-store';
import { rbacApi } from '@/lib/api';

export interface RoleRecord {
  id: string;
  name: string;
  description: string | null;
  isSystem: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface PermissionRecord {
  id: string;
  code: string;
  category: string;
  name: string;
  description: string | null;
}

export interface RoleWithPermissions {
  role: RoleRecord;
  permissions: PermissionRecord[];
}

export interface RoleInput {
  name?: string;
  description?: string;
  permissionIds: string[];
}

export const rbacKeys = {
  all: ['rbac'] as const,
  roles: ['rbac', 'roles'] as const,
  role: (id: string) => ['rbac', 'role', id] as const,
  permissions: ['rbac', 'permissions'] as const,
};

function useSignedIn() {
  return Boolean(useAuthStore((s) => s.token));
}

export function useRolesQuery() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: rbacKeys.roles, queryFn: () => rbacApi.getRoles<RoleRecord[]>(), staleTime: 300_000, enabled });
}

export function useRoleQuery(id: string | null | undefined) {
  const enabled = useSignedIn() && Boolean(id);
  return useQuery({ queryKey: rbacKeys.role(id ?? ''), queryFn: () => rbacApi.getRole<RoleWithPermissions>(id), staleTime: 300_000, enabled });
}

export function usePermissionsCatalogue() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: rbacKeys.permissions, queryFn: () => rbacApi.getPermissions<PermissionRecord[]>(), staleTime: 600_000, enabled });
}

export function useCreateRoleMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: RoleInput) => rbacApi.createRole<RoleRecord>(input),
    onSuccess: () => void client.invalidateQueries({ queryKey: rbacKeys.roles }),
  });
}

export function useUpdateRoleMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ roleId, input }: { roleId: string; input: RoleInput }) => rbacApi.updateRole<RoleRecord>(roleId, input),
    onSuccess: (_r, { roleId }) => {
      void client.invalidateQueries({ queryKey: rbacKeys.roles });
      void client.invalidateQueries({ queryKey: rbacKeys.role(roleId) });
    },
  });
}

export function useDeleteRoleMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (roleId: string) => rbacApi.deleteRole(roleId),
    onSuccess: () => void client.invalidateQueries({ queryKey: rbacKeys.all }),
  });
}
