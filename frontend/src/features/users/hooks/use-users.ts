import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { useAuthStore } from '@/features/auth/stores/auth-store';
import type { Role, User } from '@/features/auth/stores/auth-types';
import { authApi, userApi } from '@/lib/api';

export const userKeys = {
  all: ['users'] as const,
  list: ['users', 'list', 'all'] as const,
  detail: (id: string) => ['users', 'detail', id] as const,
};

export interface ManagedUser extends User {
  email?: string | null;
  phone?: string | null;
  isActive: boolean;
}

export interface UserInput {
  username?: string;
  displayName?: string;
  password?: string;
  role?: Role;
  email?: string;
  phone?: string;
}

/** The signed-in user's id, or the refusal the screens show when nobody is signed in. */
function ownId(): string {
  const id = useAuthStore.getState().user?.id;
  if (!id) throw new Error('Not authenticated');
  return id;
}

/** Ends the session here; a back end that already ended it changes nothing. */
export async function signOut(): Promise<void> {
  const token = useAuthStore.getState().token;
  try {
    if (token) await authApi.logout(token);
  } catch {
    // The local sign-out below is what matters.
  } finally {
    useAuthStore.getState().clearAuth();
  }
}

/** Warns, then signs out two seconds later, after a credential change that ended the session. */
export function signOutSoon(warning: string) {
  toast.warning(warning, { duration: 3000 });
  setTimeout(() => void signOut(), 2000);
}

export function useUsersQuery() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: userKeys.list,
    queryFn: () => userApi.getUsers<ManagedUser[]>(undefined),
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
  return useUsersMutation((input: UserInput) => userApi.createUser<ManagedUser>(input, ownId()));
}

export function useUpdateUserMutation() {
  return useUsersMutation(
    ({ id, input }: { id: string; input: UserInput }) => userApi.updateUser<ManagedUser>(id, input, ownId()),
    (v) => v.id,
  );
}

export function useDeactivateUserMutation() {
  return useUsersMutation((id: string) => userApi.deactivateUser(id, ownId()), (id) => id);
}

export function useSetUserPinMutation() {
  return useUsersMutation(({ userId, pin }: { userId: string; pin: string }) => userApi.setUserPin(userId, { pin }), (v) => v.userId);
}

export function useUpdateOwnProfileMutation() {
  return useUsersMutation((input: { displayName?: string; email?: string; phone?: string; alertSoundEnabled?: boolean }) => userApi.updateOwnProfile<ManagedUser>(input));
}

export function useResetUserPasswordMutation() {
  return useMutation({
    mutationFn: ({ userId, newPassword }: { userId: string; newPassword: string }) => userApi.resetUserPassword(userId, newPassword, ownId()),
  });
}

/** Changing one's own password ends one's sessions, so success always signs out shortly after. */
export function useChangePasswordMutation() {
  return useMutation({
    mutationFn: ({ userId, currentPassword, newPassword }: { userId: string; currentPassword: string; newPassword: string }) =>
      userApi.changePassword(userId, { currentPassword, newPassword }, ownId()),
    onSuccess: () => signOutSoon('Password changed. You will be logged out for security.'),
  });
}
