// A table someone else holds: who holds it and what to do, and for a manager at hand the way
// to take it over for this till with the manager PIN (the holder's lock goes, this till's
// takes its place, carrying the table's order for the till to open). The floor opens it for a
// held card; the billing screen for a write of the cart that the back end refused.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type ReactNode } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { MIN_PIN, ManagerPinField, pinRefusal } from '@/components/ui/manager-pin-field';
import { QUERY_ROOTS, queryKey } from '@/lib/query-keys';
import type { TableLock } from '@/lib/bindings';
import type { HeldTable } from '@/lib/table-holds';
import { errorMessage } from '@/lib/utils';
import { tableApi } from '../api';

export function HeldTableDialog({
  held,
  detail,
  onClose,
  onTakenOver,
}: {
  held: HeldTable | null;
  /** What else the cashier should know before choosing, under who holds the table. */
  detail?: ReactNode;
  onClose: () => void;
  onTakenOver: (tableNumber: string, lock: TableLock) => void;
}) {
  const client = useQueryClient();
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setPin('');
    setError(undefined);
  }, [held]);

  const takeOver = async () => {
    if (!held) return;
    const refusal = pinRefusal(pin);
    if (refusal) return setError(refusal);
    setBusy(true);
    setError(undefined);
    try {
      const lock = await tableApi.takeOverTable(held.tableNumber, pin.trim());
      setPin('');
      // The floor's locks are read afresh at once rather than at their next poll.
      await Promise.all([client.invalidateQueries({ queryKey: queryKey(QUERY_ROOTS.sync, 'locks') }), client.invalidateQueries({ queryKey: [QUERY_ROOTS.tables] })]);
      onTakenOver(held.tableNumber, lock);
    } catch (e) {
      setPin('');
      setError(errorMessage(e) || 'Failed to take over the table');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={held !== null} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="held-table-dialog">
        <DialogTitle>{held ? `Table ${held.tableNumber} is in use` : 'Table in use'}</DialogTitle>
        <DialogDescription className="text-base text-foreground">{held?.message}</DialogDescription>
        {detail}
        <DialogForm onSubmit={() => void takeOver()} onCancel={onClose} submitLabel={busy ? 'Taking over...' : 'Take Over'} submitDisabled={busy || pin.length < MIN_PIN}>
          <ManagerPinField id="held-table-pin" value={pin} onChange={setPin} autoFocus />
          <ErrorBox>{error}</ErrorBox>
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}
