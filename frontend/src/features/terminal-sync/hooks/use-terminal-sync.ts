import { queryOptions, useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import type { TerminalConfig } from '@/lib/bindings';
import type { ConnectionState, SyncState, TableLock } from '../types';
import { terminalSyncApi, syncKeys } from '../api';

/** What the terminal shows of its sync state before the first answer, and where an answer is silent. */
export const SYNC_DEFAULTS = {
  terminalId: 'T1',
  terminalName: 'Terminal 1',
  role: 'primary',
  status: 'disconnected',
  connectedClients: 0,
  queuedMessages: 0,
  changesBehind: 0,
} as const;

/** The sync state to keep after an answer: the answer itself, but the last sync time of the previous answer where this one has none. */
export function nextSyncState(previous: SyncState | undefined, answer: SyncState): SyncState {
  return { ...answer, lastSyncAt: answer.lastSyncAt || previous?.lastSyncAt || null };
}

/** The sync state as the screens read it, the defaults standing in for what is not known. */
export function syncView(state: SyncState | undefined) {
  const config: Partial<TerminalConfig> = state?.config ?? {};
  return {
    status: (state?.status ?? SYNC_DEFAULTS.status) as ConnectionState,
    terminalId: config.terminalId ?? SYNC_DEFAULTS.terminalId,
    terminalName: config.terminalName ?? SYNC_DEFAULTS.terminalName,
    role: config.role ?? SYNC_DEFAULTS.role,
    primaryAddress: config.primaryAddress,
    connectedClients: state?.connectedClients ?? SYNC_DEFAULTS.connectedClients,
    queuedMessages: state?.queuedMessages ?? SYNC_DEFAULTS.queuedMessages,
    changesBehind: state?.changesBehind ?? SYNC_DEFAULTS.changesBehind,
    refusedChanges: state?.refusedChanges ?? [],
    olderReleases: state?.olderReleases ?? [],
    error: state?.error,
    lastSyncAt: state?.lastSyncAt,
  };
}

function syncStateQuery(client: QueryClient) {
  return queryOptions({
    queryKey: syncKeys.state,
    queryFn: async () => nextSyncState(client.getQueryData(syncKeys.state), await terminalSyncApi.getSyncState()),
    // A link is known lost within 4 s of its last heartbeat; polling each
    // second shows it on the badge within 5 s.
    refetchInterval: 1_000,
    staleTime: 500,
  });
}

const tableLocksQuery = queryOptions({
  queryKey: syncKeys.locks,
  queryFn: () => terminalSyncApi.getAllTableLocks(),
  refetchInterval: 3_000,
  staleTime: 1_000,
});

/** Polls the sync state every second while mounted (the badge of the top bar mounts it). */
export function useSyncStatePolling() {
  return useQuery(syncStateQuery(useQueryClient()));
}

/** Polls the table locks every 3 s (or `everyMs`) while mounted (and while `enabled`). */
export function useTableLocksPolling(enabled = true, everyMs?: number) {
  return useQuery({ ...tableLocksQuery, enabled, ...(everyMs ? { refetchInterval: everyMs, staleTime: Math.min(everyMs, 1_000) / 2 } : {}) });
}

/** The last polled sync state; reading it starts no polling of its own. */
export function useSyncStatus() {
  const { data } = useQuery({ ...syncStateQuery(useQueryClient()), enabled: false });
  const view = syncView(data);
  return {
    ...view,
    isConnected: view.status === 'connected',
    isPrimary: view.role === 'primary',
    isBackup: view.role === 'backup',
    isOffline: view.status === 'disconnected',
  };
}

/** The lock map keyed by table id. */
export function locksByTable(locks: readonly TableLock[] | undefined): Record<string, TableLock> {
  return Object.fromEntries((locks ?? []).map((l) => [l.tableId, l]));
}

/**
 * What the lock map says about one table. A lock is this till's when it is this terminal's
 * and no waiter's: a waiter's handheld is served by this terminal too, yet the table is the
 * waiter's, named by the waiter's name. Another holder's lock stops counting once its expiry
 * has passed: nothing removes a stale lock from a client's map, and the table must not stay
 * barred for good.
 */
export function tableLockStatus(
  locks: Record<string, Pick<TableLock, 'tableId' | 'terminalId' | 'expiresAt' | 'captainUserId' | 'captainName'> & Partial<Pick<TableLock, 'holderName' | 'orderId'>>>,
  tableId: string,
  terminalId: string,
  now: number = Date.now(),
) {
  const lock = locks[tableId];
  const onHandheld = Boolean(lock?.captainUserId);
  const mine = lock?.terminalId === terminalId && !onHandheld;
  if (!lock || (!mine && !(Date.parse(lock.expiresAt) > now))) {
    return { isLocked: false, isLockedByMe: false, isLockedByOther: false, lockHolder: undefined, onHandheld: false };
  }
  // Named as the refusals name them: the waiter, or the till by its terminal's name.
  const holder = lock.holderName ?? (onHandheld ? (lock.captainName ?? undefined) : lock.terminalId);
  return { isLocked: true, isLockedByMe: mine, isLockedByOther: !mine, lockHolder: holder, onHandheld, orderId: lock.orderId ?? undefined };
}

/** One table's lock as last polled; reading it starts no polling of its own. */
export function useTableLockStatus(tableId: string) {
  const { data: locks } = useQuery({ ...tableLocksQuery, enabled: false });
  const { terminalId } = useSyncStatus();
  return tableLockStatus(locksByTable(locks), tableId, terminalId);
}

/** This terminal's configuration, read once `enabled` (a dialog that opens) and kept for 60 s. */
export function useTerminalConfig(enabled = true) {
  return useQuery({
    queryKey: syncKeys.config,
    queryFn: () => terminalSyncApi.getTerminalConfig(),
    staleTime: 60_000,
    enabled,
  });
}

export function useIsPrimary() {
  return useQuery({
    queryKey: syncKeys.isPrimary,
    queryFn: () => terminalSyncApi.isPrimary(),
    staleTime: 60_000,
  });
}

export function useUpdateTerminalConfig() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (config: TerminalConfig) => terminalSyncApi.updateTerminalConfig(config),
    onSuccess: () =>
      Promise.all([
        client.invalidateQueries({ queryKey: syncKeys.config }),
        client.invalidateQueries({ queryKey: syncKeys.state }),
      ]),
  });
}

/** Joins the primary again with the manager PIN; the badge reads the new link at once. */
export function useRejoinPrimary() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (managerPin: string) => terminalSyncApi.rejoinPrimary(managerPin),
    onSuccess: () => client.invalidateQueries({ queryKey: syncKeys.state }),
  });
}

/** Issues a one-time join code on the primary; each one voids the last. */
export function useIssueJoinCode() {
  return useMutation({ mutationFn: () => terminalSyncApi.issueJoinCode() });
}

/** The joined terminals' credentials on the primary, read once `enabled` (the owner's dialog on a primary). */
export function useTerminalCredentials(enabled: boolean) {
  return useQuery({
    queryKey: syncKeys.credentials,
    queryFn: () => terminalSyncApi.getTerminalCredentials(),
    enabled,
  });
}

/** Retires one terminal's credential: its link ends at once, and the list is read again. */
export function useRetireTerminalCredential() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (terminalId: string) => terminalSyncApi.retireTerminalCredential(terminalId),
    onSettled: () => client.invalidateQueries({ queryKey: syncKeys.credentials }),
  });
}

/** On the primary: the terminals that still sync with the installation's shared token. */
export function useSharedTokenTerminals(enabled: boolean) {
  return useQuery({
    queryKey: syncKeys.sharedToken,
    queryFn: () => terminalSyncApi.getSharedTokenTerminals(),
    enabled,
  });
}

/** Retires the shared token for every terminal still syncing with it; both lists are read again. */
export function useRetireSharedSyncToken() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: () => terminalSyncApi.retireSharedSyncToken(),
    onSettled: () => client.invalidateQueries({ queryKey: syncKeys.credentials }),
  });
}
