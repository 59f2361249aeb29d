import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { useAuthStore } from '@/lib/auth/auth-store';
import { endSession, ownId, updateStoredUser } from '@/lib/auth/session';
import type { CreateUserInput, UpdateProfileInput, UpdateUserInput } from '@/lib/bindings';
import { userApi, userKeys } from '../api';

/**
 * Warns, then signs out two seconds later, after a credential change that ended the
 * session; the back end has usually ended it already, which the sign-out shrugs off.
 */
export function signOutSoon(client: QueryClient, warning: string) {
  toast.warning(warning, { duration: 3000 });
  setTimeout(() => void endSession(client).catch(() => undefined), 2000);
}

export function useUsersQuery() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: userKeys.list,
    queryFn: () => userApi.getUsers(),
    staleTime: 30_000,
    enabled: Boolean(token),
  });
}

function useUsersMutation<V, R>(run: (vars: V) => Promise<R>, detailOf?: (vars: V) => string | undefined) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: run,
    onSuccess: (_result, vars) => {
      void client.invalidateQueries({ queryKey: userKeys.all });
      const id = detailOf?.(vars);
      if (id) void client.invalidateQueries({ queryKey: userKeys.detail(id) });
    },
  });
}

export function useCreateUserMutation() {
  return useUsersMutation((input: CreateUserInput) => userApi.createUser(input, ownId()));
}

export function useUpdateUserMutation() {
  return useUsersMutation(
    ({ id, input }: { id: string; input: UpdateUserInput }) => userApi.updateUser(id, input, ownId()),
    (v) => v.id,
  );
}

export function useDeactivateUserMutation() {
  return useUsersMutation((id: string) => userApi.deactivateUser(id, ownId()), (id) => id);
}

export function useSetUserPinMutation() {
  return useUsersMutation(
    async ({ userId, pin }: { userId: string; pin: string }) => {
      const result = await userApi.setUserPin(userId, { pin });
      // Whichever screen set it, one's own PIN counts at once for the lock and the idle timer.
      if (userId === useAuthStore.getState().user?.id) updateStoredUser({ hasPin: true });
      return result;
    },
    (v) => v.userId,
  );
}

export function useUpdateOwnProfileMutation() {
  return useUsersMutation((input: UpdateProfileInput) => userApi.updateOwnProfile(input));
}

/** Resetting one's own password ends one's sessions, so that success signs out shortly after. */
export function useResetUserPasswordMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async ({ userId, newPassword }: { userId: string; newPassword: string }) => {
      await userApi.resetUserPassword(userId, newPassword, ownId());
      return { own: userId === useAuthStore.getState().user?.id };
    },
    onSuccess: ({ own }) => {
      if (own) signOutSoon(client, 'Password reset. You will be logged out for security.');
    },
  });
}

/** Changing one's own password ends one's sessions, so success always signs out shortly after. */
export function useChangePasswordMutation() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ userId, currentPassword, newPassword }: { userId: string; currentPassword: string; newPassword: string }) =>
      userApi.changePassword(userId, { currentPassword, newPassword }, ownId()),
    onSuccess: () => signOutSoon(client, 'Password changed. You will be logged out for security.'),
  });
}
