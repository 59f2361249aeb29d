// A table someone else holds: who holds it and what to do, and for a manager at hand the way
// to take it over for this till with the manager PIN (the holder's lock goes, this till's
// takes its place, carrying the table's order for the till to open). The floor opens it for a
// held card; the billing screen for a write of the cart that the back end refused.
import { useEffect, useState, type ReactNode } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { MIN_PIN, ManagerPinField } from '@/components/ui/manager-pin-field';
import type { TableLock } from '@/lib/bindings';
import type { HeldTable } from '@/lib/table-holds';
import { useTableTakeOver } from '@/lib/table-take-over';

export function HeldTableDialog({
  held,
  detail,
  act,
  onClose,
  onTakenOver,
}: {
  held: HeldTable | null;
  /** What else the cashier should know before choosing, under who holds the table. */
  detail?: ReactNode;
  /** What the take-over goes on with, where it goes on with a refused act ("Send KOT"): its button says so. */
  act?: string;
  onClose: () => void;
  onTakenOver: (tableNumber: string, lock: TableLock) => void;
}) {
  const [pin, setPin] = useState('');
  const { takeOver, busy, error, clearError } = useTableTakeOver();
  useEffect(() => {
    setPin('');
    clearError();
  }, [held, clearError]);

  const submit = async () => {
    if (!held) return;
    const lock = await takeOver(held, pin, act);
    setPin('');
    if (lock) onTakenOver(held.tableNumber, lock);
  };

  return (
    <Dialog open={held !== null} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="held-table-dialog">
        <DialogTitle>{held ? `Table ${held.tableNumber} is in use` : 'Table in use'}</DialogTitle>
        <DialogDescription className="text-base text-foreground">{held?.message}</DialogDescription>
        {detail}
        <DialogForm
          onSubmit={() => void submit()}
          onCancel={onClose}
          submitLabel={busy ? 'Taking over...' : act ? `Take Over and ${act}` : 'Take Over'}
          submitDisabled={busy || pin.length < MIN_PIN}
        >
          <ManagerPinField id="held-table-pin" value={pin} onChange={setPin} autoFocus />
          <ErrorBox>{error}</ErrorBox>
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}
