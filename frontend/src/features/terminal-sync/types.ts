// The sync state and the table locks, as the generated bindings declare them.
export type { ConnectionState, SyncState, TableLockResult } from '@/lib/bindings';
// A lock as the floor reads it: a waiter's carries the waiter's name.
export type { TableLockView as TableLock } from '@/lib/bindings';
