// The cached reads of the bar transfer screens and what each change drops, so that the
// screens read again what the change touched.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { command } from '@/lib/api-client';
import { useAuthStore } from '@/lib/auth/auth-store';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { barTransferApi } from './api';

/** The stock lists the link's choices offer: active stock items and storage locations. */
export const barSyncLookupApi = {
  getActiveStockItems: command('get_stock_items', ['filter']),
  getActiveLocations: command('get_storage_locations', ['activeOnly']),
};

export const barTransferKeys = {
  all: ['barTransfer'] as const,
  config: ['barTransfer', 'config'] as const,
  itemMappings: ['barTransfer', 'itemMappings'] as const,
  pendingMappings: ['barTransfer', 'pendingMappings'] as const,
  syncLogsAll: ['barTransfer', 'syncLogs'] as const,
  syncLogs: (limit: number | undefined) => ['barTransfer', 'syncLogs', limit ?? null] as const,
  syncLogItems: (phpTransferId: number) => ['barTransfer', 'syncLogItems', phpTransferId] as const,
};

// The inventory screens' reads (stock items and movements) and the per-location stock, by
// their roots, so that this feature drops them without importing the inventory feature.
const STOCK_ITEM_LISTS = [QUERY_ROOTS.inventory];
const STOCK_MOVEMENT_LISTS = [QUERY_ROOTS.inventory];
const LOCATION_STOCK = [QUERY_ROOTS.locationStock];

function useSignedIn() {
  return useAuthStore((s) => s.isAuthenticated());
}

export function useBarTransferConfig() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: barTransferKeys.config, queryFn: () => barTransferApi.getConfig(), staleTime: 300_000, enabled });
}

export function useItemMappings(enabled = true) {
  const signedIn = useSignedIn();
  return useQuery({ queryKey: barTransferKeys.itemMappings, queryFn: () => barTransferApi.getItemMappings(), staleTime: 300_000, enabled: signedIn && enabled });
}

export function usePendingMappings() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: barTransferKeys.pendingMappings, queryFn: () => barTransferApi.getPendingMappings(), staleTime: 60_000, enabled });
}

export function useSyncLogs(limit?: number) {
  const enabled = useSignedIn();
  return useQuery({ queryKey: barTransferKeys.syncLogs(limit), queryFn: () => barTransferApi.getSyncLogs(limit), staleTime: 60_000, enabled });
}

export function useSyncLogItems(phpTransferId: number | null) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: barTransferKeys.syncLogItems(phpTransferId ?? -1),
    queryFn: () => barTransferApi.getSyncLogItems(phpTransferId ?? 0),
    staleTime: 300_000,
    enabled: signedIn && phpTransferId !== null,
  });
}

export function useActiveStockItems() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: ['barTransfer', 'activeStockItems'], queryFn: () => barSyncLookupApi.getActiveStockItems({ isActive: true }), staleTime: 60_000, enabled });
}

export function useActiveLocations() {
  const enabled = useSignedIn();
  return useQuery({ queryKey: ['barTransfer', 'activeLocations'], queryFn: () => barSyncLookupApi.getActiveLocations(true), staleTime: 300_000, enabled });
}

type Change = 'config' | 'cursor' | 'mapping' | 'stockItems' | 'sync' | 'reset';

/** Drops the reads a successful change touched. */
export function dropAfter(client: QueryClient, change: Change) {
  const drop = (queryKey: readonly unknown[]) => void client.invalidateQueries({ queryKey });
  if (change === 'config' || change === 'cursor' || change === 'sync' || change === 'reset') drop(barTransferKeys.config);
  if (change === 'mapping' || change === 'stockItems' || change === 'sync') {
    drop(barTransferKeys.itemMappings);
    drop(barTransferKeys.pendingMappings);
  }
  if (change === 'stockItems' || change === 'sync') {
    drop(STOCK_ITEM_LISTS);
    drop(['barTransfer', 'activeStockItems']);
  }
  if (change === 'sync') {
    drop(STOCK_MOVEMENT_LISTS);
    drop(LOCATION_STOCK);
  }
  if (change === 'sync' || change === 'reset') drop(barTransferKeys.syncLogsAll);
}

export function useDropAfter() {
  const client = useQueryClient();
  return (change: Change) => dropAfter(client, change);
}

/** An error's text for a toast's description. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error || 'Unknown error';
  if (error instanceof Error) return error.message || 'Unknown error';
  return 'Unknown error';
}
