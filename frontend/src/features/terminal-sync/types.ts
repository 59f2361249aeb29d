// The sync state comes from the generated bindings; the table locks are the answer of a
// command that is not built yet, so only what these screens read is declared here.
export type { ConnectionState, SyncState } from '@/lib/bindings';

export interface TableLock {
  id: string;
  tableId: string;
  terminalId: string;
  orderId: string | null;
  captainUserId: string | null;
  lockedAt: string;
  expiresAt: string;
}
