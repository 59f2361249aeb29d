import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import type { JoinSetupInput, SetupWizardInput } from '@/lib/bindings';
import { setupApi, setupKeys } from '../api';
import type { PrimaryCandidate } from '../types';

export function useSetupStatus(enabled = true) {
  return useQuery({
    queryKey: setupKeys.status,
    queryFn: () => setupApi.checkSetupStatus(),
    staleTime: Infinity,
    retry: 1,
    enabled,
  });
}

export function useScanForPrimary(enabled = true) {
  return useQuery({
    queryKey: setupKeys.scan,
    queryFn: async () => (await setupApi.scanForPrimary()) as PrimaryCandidate[],
    staleTime: 0,
    retry: false,
    enabled,
  });
}

export function useCompleteSetup() {
  return useMutation({ mutationFn: (input: SetupWizardInput) => setupApi.completeSetup(input) });
}

export function useJoinSetup() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: JoinSetupInput) => setupApi.joinExistingSetup(input),
    onSuccess: () => client.invalidateQueries({ queryKey: setupKeys.all }),
  });
}
