import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { terminalSyncApi } from '@/lib/api';
import { shellQueryKeys } from '@/lib/query-keys';
import {
  applySyncState,
  useTerminalSyncStore,
  type SyncStateAnswer,
  type TableLock,
  type TerminalConfigRecord,
} from '../stores/terminal-sync-store';

export function useSyncStatePolling() {
  const query = useQuery({
    queryKey: shellQueryKeys.syncState,
    queryFn: () => terminalSyncApi.getSyncState<SyncStateAnswer>(),
    refetchInterval: 5_000,
    staleTime: 2_000,
  });
  useEffect(() => {
    if (query.data) applySyncState(query.data);
  }, [query.data]);
  return query;
}

export function useTableLocksPolling() {
  const query = useQuery({
    queryKey: shellQueryKeys.syncLocks,
    queryFn: () => terminalSyncApi.getAllTableLocks<TableLock[]>(),
    refetchInterval: 3_000,
    staleTime: 1_000,
  });
  useEffect(() => {
    if (query.data) useTerminalSyncStore.getState().setAllTableLocks(query.data);
  }, [query.data]);
  return query;
}

export function useSyncStatus() {
  const s = useTerminalSyncStore();
  return {
    status: s.status,
    terminalId: s.terminalId,
    terminalName: s.terminalName,
    role: s.role,
    connectedClients: s.connectedClients,
    queuedMessages: s.queuedMessages,
    error: s.error,
    lastSyncAt: s.lastSyncAt,
    isConnected: s.status === 'connected',
    isPrimary: s.role === 'primary',
    isBackup: s.role === 'backup',
    isOffline: s.status === 'disconnected' || s.status === 'error',
  };
}

/** What the lock map says about one table; the lock's expiry is not looked at here. */
export function tableLockStatus(locks: Record<string, TableLock>, tableId: string, terminalId: string) {
  const lock = locks[tableId];
  if (!lock) return { isLocked: false, isLockedByMe: false, isLockedByOther: false, lockHolder: undefined };
  const mine = lock.terminalId === terminalId;
  return { isLocked: true, isLockedByMe: mine, isLockedByOther: !mine, lockHolder: lock.terminalId };
}

export function useTableLockStatus(tableId: string) {
  const locks = useTerminalSyncStore((s) => s.tableLocks);
  const terminalId = useTerminalSyncStore((s) => s.terminalId);
  return tableLockStatus(locks, tableId, terminalId);
}

export function useTerminalConfig() {
  return useQuery({
    queryKey: shellQueryKeys.syncConfig,
    queryFn: () => terminalSyncApi.getTerminalConfig<TerminalConfigRecord>(),
    staleTime: 60_000,
  });
}

export function useIsPrimary() {
  return useQuery({
    queryKey: shellQueryKeys.syncIsPrimary,
    queryFn: () => terminalSyncApi.isPrimary<boolean>(),
    staleTime: 60_000,
  });
}

export function useUpdateTerminalConfig() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (config: Partial<TerminalConfigRecord>) => terminalSyncApi.updateTerminalConfig(config),
    onSuccess: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: shellQueryKeys.syncConfig }),
        client.invalidateQueries({ queryKey: shellQueryKeys.syncState }),
      ]),
  });
}
