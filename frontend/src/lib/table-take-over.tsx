// Taking a table over for this till, where the refusal that names the take-over is shown: a
// write on a table a waiter's handheld or another till holds is refused with "... or take it
// over with the manager PIN", and the screen that shows it (the cart's flows, the payment, a
// cancellation, a discount, the kitchen's tickets, the floor) offers the take-over in place and
// then goes on with what was refused. The take-over itself is one path for all of them: the
// holder's lock goes, this till's takes its place, and the floor's locks are read afresh. Kept
// apart from any one feature, since the till's features each show such refusals.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ErrorBox } from '@/components/ui/error-box';
import { MIN_PIN, ManagerPinField, pinRefusal } from '@/components/ui/manager-pin-field';
import { command } from './api-client';
import type { TableLock } from './bindings';
import { QUERY_ROOTS, queryKey } from './query-keys';
import { heldTableOf, type HeldTable } from './table-holds';
import { errorMessage } from './utils';

export const takeOverApi = {
  /**
   * `tableId` takes the table's number too, as the refusals name it; `otherTableIds` are taken over
   * with it under the one PIN, all or none. `act` is what the till goes on with at once: the
   * take-over then stands only with that act, and its refusal gives the tables back.
   */
  takeOverTable: command('take_over_table', ['tableId', 'managerPin', 'otherTableIds', 'act']),
};

/**
 * The take-over with the manager PIN, and what its last try said; `takeOver` gives the new lock
 * (of the refusal's first table), or null when refused. Every table the refusal names is taken.
 */
export function useTableTakeOver() {
  const client = useQueryClient();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string>();
  const takeOver = useCallback(
    async (held: HeldTable, pin: string, act?: string): Promise<TableLock | null> => {
      const refusal = pinRefusal(pin);
      if (refusal) {
        setError(refusal);
        return null;
      }
      setBusy(true);
      setError(undefined);
      try {
        const lock = await takeOverApi.takeOverTable(held.tableNumber, pin.trim(), held.others?.length ? held.others : null, act ?? null);
        // The floor's locks are read afresh at once rather than at their next poll.
        await Promise.all([client.invalidateQueries({ queryKey: queryKey(QUERY_ROOTS.sync, 'locks') }), client.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] })]);
        return lock;
      } catch (e) {
        setError(errorMessage(e) || 'Failed to take over the table');
        return null;
      } finally {
        setBusy(false);
      }
    },
    [client],
  );
  const clearError = useCallback(() => setError(undefined), []);
  return { takeOver, busy, error, clearError };
}

/** "T1 and T3", "T1, T2 and T3". */
const tableList = (tables: string[]) => (tables.length < 2 ? tables.join('') : `${tables.slice(0, -1).join(', ')} and ${tables[tables.length - 1]}`);

export interface TakeOverOfferProps {
  held: HeldTable;
  /** What the take-over goes on with, as its button says it: "Take Over and Pay". */
  act: string;
  /**
   * The manager PIN of a dialog that asks for it already: the take-over uses that one field
   * rather than showing a second. Left out, the offer has its own field.
   */
  pin?: string;
  /** The table is this till's now: go on with the act (awaited, the button stays busy meanwhile). */
  onTakenOver: (lock: TableLock) => void | Promise<void>;
}

/** Who holds the table, the manager PIN, and the take-over that goes on with the act. */
export function TakeOverOffer({ held, act, pin: dialogPin, onTakenOver }: TakeOverOfferProps) {
  const [ownPin, setOwnPin] = useState('');
  const [continuing, setContinuing] = useState(false);
  const { takeOver, busy, error } = useTableTakeOver();
  const pin = dialogPin ?? ownPin;
  const working = busy || continuing;
  const go = async () => {
    if (working) return;
    const lock = await takeOver(held, pin, act);
    setOwnPin('');
    if (!lock) return;
    setContinuing(true);
    try {
      await onTakenOver(lock);
    } finally {
      setContinuing(false);
    }
  };
  return (
    <div className="space-y-2 rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-950 dark:text-amber-100" data-testid="take-over-offer">
      <p role="alert" className="font-medium">
        {held.message}
      </p>
      {held.others?.length ? <p className="text-xs">The manager PIN takes over {tableList([held.tableNumber, ...held.others])} together.</p> : null}
      {dialogPin === undefined ? (
        <ManagerPinField
          id="take-over-pin"
          value={ownPin}
          onChange={setOwnPin}
          autoFocus
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            e.stopPropagation();
            void go();
          }}
        />
      ) : (
        <p className="text-xs">The take-over uses the manager PIN entered above.</p>
      )}
      <ErrorBox>{error}</ErrorBox>
      <Button type="button" className="h-11 w-full" disabled={working || pin.trim().length < MIN_PIN} onClick={() => void go()}>
        {busy ? 'Taking over...' : continuing ? 'Taken over, going on...' : `Take Over and ${act}`}
      </Button>
    </div>
  );
}

/**
 * A failure as a dialog shows it: a refusal that names the take-over offers it in place
 * (TakeOverOffer), any other failure is told as it is. `tableNumber` is the table of the act,
 * for a refusal that does not name it.
 */
export function RefusalOrTakeOver({ error, tableNumber, ...offer }: Omit<TakeOverOfferProps, 'held'> & { error: string | undefined; tableNumber?: string }) {
  if (!error) return null;
  const held = heldTableOf(error, tableNumber);
  if (!held) return <ErrorBox>{error}</ErrorBox>;
  return <TakeOverOffer key={held.message} held={held} {...offer} />;
}
