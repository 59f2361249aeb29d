// The board's data: its tickets (one reload per change, never patched), the ageing
// thresholds and the metrics of the day.
import { useQuery } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import { settingsApi } from '@/lib/settings';
import { kotApi } from '../api';
import { DEFAULT_THRESHOLDS, boardTickets, type Thresholds } from '../rules';

export const kdsKeys = {
  boards: queryKey(QUERY_ROOTS.kots, 'board'),
  board: (station: string | null) => queryKey(QUERY_ROOTS.kots, 'board', station),
  thresholds: queryKey(QUERY_ROOTS.settings, 'kdsThresholds'),
  metrics: (station: string | null) => queryKey(QUERY_ROOTS.kdsMetrics, station),
};

/** What the board shows and nothing more: the unfinished tickets and the newest done ones. */
export function useBoardKots(station: string | null) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: kdsKeys.board(station),
    queryFn: () => kotApi.getBoardKots(station ?? undefined),
    select: boardTickets,
    enabled: Boolean(token),
    staleTime: 2_000,
    refetchInterval: 30_000,
  });
}

export function useThresholds(): Thresholds {
  const token = useAuthStore((s) => s.token);
  const q = useQuery({ queryKey: kdsKeys.thresholds, queryFn: () => settingsApi.getKdsSettings(), enabled: Boolean(token), staleTime: 60_000 });
  return {
    warningThreshold: q.data?.warningThreshold || DEFAULT_THRESHOLDS.warningThreshold,
    overdueThreshold: q.data?.overdueThreshold || DEFAULT_THRESHOLDS.overdueThreshold,
  };
}

export function useMetrics(station: string | null, enabled: boolean) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: kdsKeys.metrics(station),
    queryFn: () => kotApi.getKdsMetrics(station ?? undefined),
    enabled: Boolean(token) && enabled,
    staleTime: 30_000,
    refetchInterval: 60_000,
  });
}
