import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { reportApi } from '@/lib/report-api';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreateGatewayRateInput, RecordSettlementInput, UpdateGatewayRateInput } from '@/lib/bindings';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';

export interface ReportFilters {
  method: string;
  gateway: string;
  status: string;
}

export const settlementKeys = {
  all: queryKey(QUERY_ROOTS.reports, 'settlements'),
  report: (start: string, end: string, f: ReportFilters) => queryKey(QUERY_ROOTS.reports, 'settlements', start, end, f.method, f.gateway, f.status),
};
export const gatewayRateKeys = { all: queryKey(QUERY_ROOTS.gatewayRates) };

const orNull = (v: string) => (v === 'all' ? null : v);

export function useSettlementReport(startDate: string, endDate: string, f: ReportFilters) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: settlementKeys.report(startDate, endDate, f),
    queryFn: () => reportApi.getSettlementReport(startDate, endDate, orNull(f.method), orNull(f.gateway), orNull(f.status)),
    staleTime: 30_000,
    enabled: Boolean(token && startDate && endDate),
  });
}

function useRefreshing<A, R>(fn: (a: A) => Promise<R>, key: readonly unknown[], when: (r: R) => boolean = () => true) {
  const client = useQueryClient();
  return useMutation({ mutationFn: fn, onSuccess: (r) => (when(r) ? client.invalidateQueries({ queryKey: key }) : undefined) });
}

export const useRecordSettlement = () => useRefreshing((input: RecordSettlementInput) => reportApi.recordSettlement(input), settlementKeys.all, (r) => r.saved);
export const useMarkDisputed = () => useRefreshing((id: string) => reportApi.updateSettlementStatus(id, 'disputed', null), settlementKeys.all);
export const useDeleteSettlement = () => useRefreshing((id: string) => reportApi.deleteSettlementRecord(id), settlementKeys.all);

/** A list that cannot be read (no permission, say) reads as none, without an error. */
export function useGatewayRates() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: gatewayRateKeys.all, queryFn: () => reportApi.getGatewayRates().catch(() => []), staleTime: 300_000, enabled: Boolean(token) });
}
export const useCreateGatewayRate = () => useRefreshing((input: CreateGatewayRateInput) => reportApi.createGatewayRate(input), gatewayRateKeys.all);
export const useUpdateGatewayRate = () => useRefreshing(({ id, input }: { id: string; input: UpdateGatewayRateInput }) => reportApi.updateGatewayRate(id, input), gatewayRateKeys.all);
export const useDeleteGatewayRate = () => useRefreshing((id: string) => reportApi.deleteGatewayRate(id), gatewayRateKeys.all);
export const useAutoSeedGatewayRates = () => useRefreshing(() => reportApi.autoSeedGatewayRates(), gatewayRateKeys.all);
