// The payout reconciliation's server data: the session list and one session's detail, both
// under one root, which every change but the import marks stale (the matching that always
// follows an import does).
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreateReconInput, PayoutRowInput, UpdateReconResultInput } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { reportApi } from '@/lib/report-api';

export interface ReconListFilter {
  platform: string | null;
  startDate: string | null;
  endDate: string | null;
}

export const reconKeys = {
  all: queryKey(QUERY_ROOTS.aggregatorRecon),
  list: (f: ReconListFilter) => queryKey(QUERY_ROOTS.aggregatorRecon, 'list', f.platform, f.startDate, f.endDate),
  detail: (id: string) => queryKey(QUERY_ROOTS.aggregatorRecon, 'detail', id),
};

const FRESH_FOR = 30_000;

export function useReconciliations(filter: ReconListFilter) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: reconKeys.list(filter),
    queryFn: () => reportApi.listAggregatorReconciliations(filter.platform, filter.startDate, filter.endDate),
    enabled: Boolean(token),
    staleTime: FRESH_FOR,
  });
}

export function useReconciliation(id: string | null) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: reconKeys.detail(id ?? ''),
    queryFn: () => reportApi.getAggregatorReconciliation(id ?? ''),
    enabled: Boolean(token) && Boolean(id),
    staleTime: FRESH_FOR,
  });
}

function useReconMutation<A, R>(run: (args: A) => Promise<R>, stales = true) {
  const client = useQueryClient();
  return useMutation({
    mutationFn: run,
    onSuccess: () => (stales ? client.invalidateQueries({ queryKey: reconKeys.all }) : undefined),
  });
}

export const useCreateReconciliation = () => useReconMutation((input: CreateReconInput) => reportApi.createAggregatorReconciliation(input));
export const useImportPayoutRows = () =>
  useReconMutation((a: { id: string; rows: PayoutRowInput[] }) => reportApi.importPayoutRows(a.id, a.rows), false);
export const useRunMatching = () => useReconMutation((id: string) => reportApi.runReconciliationMatching(id));
export const useUpdateReconResult = () =>
  useReconMutation((a: { resultId: string; input: UpdateReconResultInput }) => reportApi.updateReconResultStatus(a.resultId, a.input));
export const useLinkSettlement = () =>
  useReconMutation((a: { id: string; settlementRecordId: string }) => reportApi.linkReconciliationToSettlement(a.id, a.settlementRecordId));
export const useDeleteReconciliation = () => useReconMutation((id: string) => reportApi.deleteAggregatorReconciliation(id));
