import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { reportApi } from '@/lib/report-api';
import { useSettings } from '@/lib/settings';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CashEntryInput, CloseShiftInput } from '@/lib/bindings';
import { localDateKey } from '@/lib/format';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { shiftApi } from '../api';

export const cashKeys = {
  entries: (date: string) => queryKey(QUERY_ROOTS.reports, 'cash-entries', date),
  summary: (date: string) => queryKey(QUERY_ROOTS.reports, 'cash-summary', date),
  declaration: (date: string) => queryKey(QUERY_ROOTS.reports, 'cash-declaration', date),
  zReport: (date: string) => queryKey(QUERY_ROOTS.reports, 'z-report', date),
};
export const shiftKeys = {
  all: queryKey(QUERY_ROOTS.shifts),
  current: queryKey(QUERY_ROOTS.shifts, 'current'),
  summary: (id: string) => queryKey(QUERY_ROOTS.shifts, 'summary', id),
};

export function useCashEntries(date: string) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: cashKeys.entries(date), queryFn: () => reportApi.getCashEntries(date), staleTime: 30_000, enabled: Boolean(token && date) });
}

/** Adding or deleting an entry changes today's drawer: its entries, Z report and cash summary. */
function useRefreshToday() {
  const client = useQueryClient();
  return () => {
    const today = localDateKey();
    for (const key of [cashKeys.entries(today), cashKeys.zReport(today), cashKeys.summary(today)]) void client.invalidateQueries({ queryKey: key });
  };
}

export function useAddCashEntry() {
  const refresh = useRefreshToday();
  return useMutation({ mutationFn: (input: CashEntryInput) => reportApi.addCashEntry(input), onSuccess: refresh });
}

export function useDeleteCashEntry() {
  const refresh = useRefreshToday();
  return useMutation({ mutationFn: (id: string) => reportApi.deleteCashEntry(id), onSuccess: refresh });
}

export function useCurrentShift() {
  const token = useAuthStore((s) => s.token);
  const enabled = useSettings().data?.shiftsEnabled ?? false;
  return useQuery({ queryKey: shiftKeys.current, queryFn: () => shiftApi.getCurrentShift(), staleTime: 30_000, enabled: Boolean(token) && enabled });
}

export function useShiftSummary(shiftId: string | undefined, open: boolean) {
  return useQuery({ queryKey: shiftKeys.summary(shiftId ?? ''), queryFn: () => shiftApi.getShiftSummary(shiftId as string), enabled: Boolean(shiftId) && open, staleTime: 0, gcTime: 0 });
}

export function useOpenShift() {
  const client = useQueryClient();
  return useMutation({ mutationFn: (openingCash: number) => shiftApi.openShift({ openingCash }), onSuccess: () => client.invalidateQueries({ queryKey: shiftKeys.current }) });
}

export function useCloseShift() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ shiftId, input }: { shiftId: string; input: CloseShiftInput }) => shiftApi.closeShift(shiftId, input),
    onSuccess: () => client.invalidateQueries({ queryKey: shiftKeys.all }),
  });
}
