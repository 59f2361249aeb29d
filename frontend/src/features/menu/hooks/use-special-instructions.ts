import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { useGuardedEvent } from '@/lib/events';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { specialInstructionApi } from '../api';

export const specialInstructionQueryKeys = {
  all: queryKey(QUERY_ROOTS.specialInstructions),
  active: queryKey(QUERY_ROOTS.specialInstructions, 'active'),
  list: queryKey(QUERY_ROOTS.specialInstructions, 'list'),
};

/** Another terminal's change to the chips refreshes both lists. */
function useChipChanges() {
  const queryClient = useQueryClient();
  useGuardedEvent('sync:special_instructions_changed', () => void queryClient.invalidateQueries({ queryKey: specialInstructionQueryKeys.all }));
}

export function useActiveSpecialInstructions() {
  const token = useAuthStore((s) => s.token);
  useChipChanges();
  return useQuery({ queryKey: specialInstructionQueryKeys.active, queryFn: () => specialInstructionApi.getSpecialInstructions(), staleTime: 300_000, enabled: Boolean(token) });
}
