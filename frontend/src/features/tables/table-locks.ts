// Which tables another terminal holds. The locks belong to terminal sync; the app lends the
// floor a hook that reads them (polling while the floor is shown), so the floor itself knows
// nothing of sync. Where nothing is lent, no table is locked.
import { createContext, useContext } from 'react';

export interface TableLockView {
  isLocked: boolean;
  isLockedByMe: boolean;
  isLockedByOther: boolean;
  /** Who holds it, as a refusal names them: a waiter's name for a handheld's lock, else the till's terminal name. */
  lockHolder: string | undefined;
  /** Held by a waiter on a handheld (whose name `lockHolder` is, when known). */
  onHandheld?: boolean;
  /** The order opened under the lock, once the holder's order is stored. */
  orderId?: string;
}

/**
 * A hook: reads the locks while its caller is mounted and answers one table's lock by table id;
 * `often` while the floor itself is shown, so that a waiter's taking or letting go of a table
 * shows there within a second.
 */
export type UseTableLocks = (often?: boolean) => (tableId: string) => TableLockView;

const UNLOCKED: TableLockView = { isLocked: false, isLockedByMe: false, isLockedByOther: false, lockHolder: undefined };
const noLocks: UseTableLocks = () => () => UNLOCKED;

/** Holds the lent hook; its value must stay the same function for the life of the app. */
export const TableLocksContext = createContext<UseTableLocks>(noLocks);

export function useTableLocks(often = false): (tableId: string) => TableLockView {
  return useContext(TableLocksContext)(often);
}
