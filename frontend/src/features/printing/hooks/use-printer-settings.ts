// The printer settings' server data: the spooler's printers, the stored configuration and
// the relay's status, with the mutations that mark them stale.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/lib/auth/auth-store';
import { queryKey, QUERY_ROOTS } from '@/lib/query-keys';
import { printerApi } from '@/lib/printer-api';

export const printerKeys = {
  available: queryKey(QUERY_ROOTS.printers, 'available'),
  config: queryKey(QUERY_ROOTS.printers, 'config'),
  relayStatus: queryKey(QUERY_ROOTS.printers, 'relay-status'),
};

export function useAvailablePrinters() {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: printerKeys.available,
    queryFn: () => printerApi.getAvailablePrinters(),
    staleTime: 30_000,
    refetchOnWindowFocus: false,
    enabled: Boolean(token),
  });
}

export function usePrinterConfig() {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: printerKeys.config, queryFn: () => printerApi.getPrinterConfig(), staleTime: 60_000, enabled: Boolean(token) });
}

export function useRelayStatus() {
  return useQuery({ queryKey: printerKeys.relayStatus, queryFn: () => printerApi.getPrintRelayStatus(), refetchInterval: 5_000 });
}

/** A printer change; the stored configuration (or the relay's status) reloads after it. */
export function usePrinterMutation<A extends unknown[], R>(fn: (...args: A) => Promise<R>, stale: 'config' | 'relay' = 'config') {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (args: A) => fn(...args),
    onSuccess: () => client.invalidateQueries({ queryKey: stale === 'config' ? printerKeys.config : printerKeys.relayStatus }),
  });
}
