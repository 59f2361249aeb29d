import { create } from 'zustand';

export type TerminalRole = 'primary' | 'backup' | 'client' | (string & {});
export type SyncStatus = 'connected' | 'connecting' | 'disconnected' | 'error' | (string & {});

export interface TableLock {
  tableId: string;
  terminalId: string;
  expiresAt: string;
  id?: string;
  orderId?: string | null;
  captainUserId?: string | null;
  lockedAt?: string;
}

export interface AuditIntegrityFailure {
  isValid: boolean;
  totalEntries: number;
  verifiedEntries: number;
  legacyEntries: number;
  firstInvalidId?: string | null;
  firstInvalidReason?: string | null;
}

export interface TerminalConfigRecord {
  terminalId: string;
  terminalName: string;
  role: TerminalRole;
  primaryAddress?: string | null;
  [key: string]: unknown;
}

export interface TerminalSyncState {
  terminalId: string;
  terminalName: string;
  role: TerminalRole;
  status: SyncStatus;
  connectedClients: number;
  queuedMessages: number;
  tableLocks: Record<string, TableLock>;
  error?: string | null;
  lastSyncAt?: string | null;
  primaryAddress?: string | null;
  auditIntegrityFailure?: AuditIntegrityFailure;
  setStatus: (status: SyncStatus) => void;
  setConnectedClients: (count: number) => void;
  setQueuedMessages: (count: number) => void;
  setError: (error: string | null | undefined) => void;
  setLastSyncAt: (at: string | null | undefined) => void;
  setTerminalConfig: (config: TerminalConfigRecord) => void;
  setAllTableLocks: (locks: readonly TableLock[]) => void;
  setAuditIntegrityFailure: (failure: AuditIntegrityFailure | undefined) => void;
}

export const useTerminalSyncStore = create<TerminalSyncState>()((set) => ({
  terminalId: 'T1',
  terminalName: 'Terminal 1',
  role: 'primary',
  status: 'disconnected',
  connectedClients: 0,
  queuedMessages: 0,
  tableLocks: {},
  error: undefined,
  lastSyncAt: undefined,
  primaryAddress: undefined,
  auditIntegrityFailure: undefined,
  setStatus: (status) => set({ status }),
  setConnectedClients: (connectedClients) => set({ connectedClients }),
  setQueuedMessages: (queuedMessages) => set({ queuedMessages }),
  setError: (error) => set({ error }),
  setLastSyncAt: (lastSyncAt) => set({ lastSyncAt }),
  setTerminalConfig: (c) =>
    set({ terminalId: c.terminalId, terminalName: c.terminalName, role: c.role, primaryAddress: c.primaryAddress }),
  setAllTableLocks: (locks) => set({ tableLocks: Object.fromEntries(locks.map((l) => [l.tableId, l])) }),
  setAuditIntegrityFailure: (auditIntegrityFailure) => set({ auditIntegrityFailure }),
}));

export const terminalSyncStore = useTerminalSyncStore;

/** The answer of get_sync_state. */
export interface SyncStateAnswer {
  status: SyncStatus;
  connectedClients: number;
  queuedMessages: number;
  error?: string | null;
  lastSyncAt?: string | null;
  config: TerminalConfigRecord;
}

/** Copies one get_sync_state answer into the store. */
export function applySyncState(answer: SyncStateAnswer): void {
  const s = useTerminalSyncStore.getState();
  s.setStatus(answer.status);
  s.setConnectedClients(answer.connectedClients);
  s.setQueuedMessages(answer.queuedMessages);
  s.setError(answer.error);
  if (answer.lastSyncAt) s.setLastSyncAt(answer.lastSyncAt);
  if (answer.config) s.setTerminalConfig(answer.config);
}
