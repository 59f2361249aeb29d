// The answers of the sync commands, which are not built yet: generated types take their place
// once the sync family declares its records. Only what these screens read.
import type { TerminalConfig } from '@/lib/bindings';

export interface SyncState {
  status: string;
  connectedClients: number;
  queuedMessages: number;
  error: string | null;
  lastSyncAt: string | null;
  config: TerminalConfig;
}

export interface TableLock {
  id: string;
  tableId: string;
  terminalId: string;
  orderId: string | null;
  captainUserId: string | null;
  lockedAt: string;
  expiresAt: string;
}
