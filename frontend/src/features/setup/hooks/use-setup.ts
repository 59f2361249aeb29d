import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { setupApi } from '@/lib/api';
import { QUERY_ROOTS } from '@/lib/query-keys';

export interface SetupStatus {
  setupCompleted: boolean;
}

/** The argument `input` of complete_setup_wizard; optional texts are left out when empty. */
export interface SetupWizardInput {
  restaurantName: string;
  address?: string;
  phone?: string;
  gstNumber?: string;
  fssaiNumber?: string;
  displayName: string;
  username: string;
  password: string;
  pin: string;
  managerPin: string;
  keepSampleData: boolean;
  terminalName?: string;
}

export interface SetupWizardResult {
  setupCompleted: boolean;
  recoveryKey: string;
}

/** A primary terminal found on the network. */
export interface PrimaryCandidate {
  terminalId: string;
  terminalName: string;
  address: string;
  port: number;
}

export const setupQueryKeys = {
  status: [QUERY_ROOTS.setup, 'status'] as const,
  scan: [QUERY_ROOTS.setup, 'scan'] as const,
};

export function useSetupStatus(enabled = true) {
  return useQuery({
    queryKey: setupQueryKeys.status,
    queryFn: () => setupApi.checkSetupStatus<SetupStatus>(),
    staleTime: Infinity,
    retry: 1,
    enabled,
  });
}

export function useScanForPrimary(enabled = true) {
  return useQuery({
    queryKey: setupQueryKeys.scan,
    queryFn: () => setupApi.scanForPrimary<PrimaryCandidate[]>(),
    staleTime: 0,
    retry: false,
    enabled,
  });
}

export function useCompleteSetup() {
  return useMutation({ mutationFn: (input: SetupWizardInput) => setupApi.completeSetup<SetupWizardResult>(input) });
}

export function useJoinSetup() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (input: Record<string, unknown>) => setupApi.joinExistingSetup(input),
    onSuccess: () => client.invalidateQueries({ queryKey: [QUERY_ROOTS.setup] }),
  });
}
