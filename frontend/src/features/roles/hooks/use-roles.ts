import { queryOptions, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreateRoleInput, UpdateRoleInput } from '@/lib/bindings';
import { rbacApi, rbacKeys } from '../api';

function useSignedIn() {
  return Boolean(useAuthStore((s) => s.token));
}

/** One role with its permissions; shared by the role rows, the dialog and its cloning. */
export function roleQuery(id: string) {
  return queryOptions({ queryKey: rbacKeys.role(id), queryFn: () => rbacApi.getRole(id), staleTime: 300_000 });
}

export function useRolesQuery() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: rbacKeys.roles, queryFn: () => rbacApi.getRoles(), staleTime: 300_000, enabled });
}

export function useRoleQuery(id: string | null | undefined) {
  const enabled = useSignedIn() && Boolean(id);
  return useQuery({ ...roleQuery(id ?? ''), enabled });
}

export function usePermissionsCatalogue() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: rbacKeys.permissions, queryFn: () => rbacApi.getPermissions(), staleTime: 600_000, enabled });
}

export function useCreateRoleMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: CreateRoleInput) => rbacApi.createRole(input),
    onSuccess: () => void client.invalidateQueries({ queryKey: rbacKeys.roles }),
  });
}

export function useUpdateRoleMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ roleId, input }: { roleId: string; input: UpdateRoleInput }) => rbacApi.updateRole(roleId, input),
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
