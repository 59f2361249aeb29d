import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { SpecialInstruction } from '@/lib/bindings';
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

export function useAllSpecialInstructions() {
  const token = useAuthStore((s) => s.token);
  useChipChanges();
  return useQuery<SpecialInstruction[]>({
    queryKey: specialInstructionQueryKeys.list,
    queryFn: () => specialInstructionApi.getAllSpecialInstructions(),
    staleTime: 60_000,
    enabled: Boolean(token),
  });
}

function useChipMutation<V, R>(call: (v: V) => Promise<R>) {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: call, onSuccess: () => queryClient.invalidateQueries({ queryKey: specialInstructionQueryKeys.all }) });
}

type Pin = { managerPin: string };
export const useAddSpecialInstruction = () =>
  useChipMutation(({ label, managerPin }: { label: string } & Pin) => specialInstructionApi.addSpecialInstruction({ label }, managerPin));
export const useUpdateSpecialInstruction = () =>
  useChipMutation(({ id, input, managerPin }: { id: string; input: { label?: string; isActive?: boolean } } & Pin) =>
    specialInstructionApi.updateSpecialInstruction(id, input, managerPin),
  );
export const useDeleteSpecialInstruction = () => useChipMutation(({ id, managerPin }: { id: string } & Pin) => specialInstructionApi.deleteSpecialInstruction(id, managerPin));
export const useReorderSpecialInstructions = () =>
  useChipMutation(({ ids, managerPin }: { ids: string[] } & Pin) => specialInstructionApi.reorderSpecialInstructions({ ids }, managerPin));
export const useResetSpecialInstructions = () => useChipMutation(({ managerPin }: Pin) => specialInstructionApi.resetSpecialInstructions(managerPin));
