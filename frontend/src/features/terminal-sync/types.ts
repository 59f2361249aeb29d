// The sync state and the table locks, as the generated bindings declare them.
export type { ConnectionState, SyncState, TableLock, TableLockResult } from '@/lib/bindings';
