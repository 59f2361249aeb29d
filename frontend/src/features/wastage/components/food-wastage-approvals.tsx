// Food wastage waiting for a manager: the list, and approval or rejection with the manager
// PIN. A record's photo opens the approval dialog, which also shows it to staff who cannot
// approve; the command refuses them.
import { useState, type ReactNode } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorLine, Field } from '@/components/ui/field';
import { Camera } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { MIN_PIN, ManagerPinField } from '@/components/ui/manager-pin-field';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { usePermissions } from '@/lib/auth/permissions';
import type { FoodWastageRecord } from '@/lib/bindings';
import { formatCurrency, formatDate } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useApproveFoodWastage, usePendingFoodWastages, useRejectFoodWastage, useWastagePhoto } from '../hooks';

const quantityText = (r: FoodWastageRecord) => `${r.quantity} ${r.unit}`;

function Lines({ rows }: { rows: [string, string][] }) {
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
      {rows.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-muted-foreground">{label}</dt>
          <dd className="break-words">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

interface DecisionState {
  pin: string;
  reason: string;
  error: string;
}

/** A decision's dialog: its lines and fields, then "Cancel" and the confirm button, live from a four-digit PIN. */
function DecisionDialog({
  title,
  description,
  open,
  pending,
  pin,
  confirm,
  destructive,
  onClose,
  onSubmit,
  children,
}: {
  title: string;
  description: string;
  open: boolean;
  pending: boolean;
  pin: string;
  confirm: string;
  destructive?: boolean;
  onClose: () => void;
  onSubmit: () => void;
  children: ReactNode;
}) {
  const ready = !pending && pin.length >= MIN_PIN;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !pending && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-md overflow-y-auto">
        <DialogTitle>{title}</DialogTitle>
        <DialogDescription className="sr-only">{description}</DialogDescription>
        <form
          className="space-y-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (ready) onSubmit();
          }}
        >
          {children}
          <DialogFooter className="gap-2">
            <Button type="button" variant="outline" size="lg" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" size="lg" variant={destructive ? 'destructive' : 'default'} disabled={!ready}>
              {pending && <Spinner />}
              {confirm}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}

interface DecisionProps {
  record: FoodWastageRecord;
  open: boolean;
  onClose: () => void;
  state: DecisionState;
  onState: (s: Partial<DecisionState>) => void;
}

function ApproveDialog({ record, open, onClose, state, onState }: DecisionProps) {
  const approve = useApproveFoodWastage();
  const photo = useWastagePhoto(record.photoPath, open);
  const submit = async () => {
    if (!state.pin) return onState({ error: 'Manager PIN is required' });
    try {
      await approve.mutateAsync({ id: record.id, managerPin: state.pin });
      notify.success('Food wastage approved — stock deducted');
      onState({ pin: '', error: '' });
      onClose();
    } catch (e) {
      onState({ error: errorMessage(e) || 'Failed to approve food wastage' });
    }
  };
  return (
    <DecisionDialog title="Approve Food Wastage" description="Approving deducts the quantity from stock." open={open} pending={approve.isPending} pin={state.pin} confirm="Approve" onClose={onClose} onSubmit={() => void submit()}>
      <Lines
        rows={[
          ['Item:', record.stockItemName],
          ['Category:', record.categoryName],
          ['Quantity:', quantityText(record)],
          ['Value:', formatCurrency(record.estimatedValue)],
          ['Reason:', record.reason],
        ]}
      />
      {photo.data && <img src={photo.data} alt="Wastage evidence" className="max-h-56 rounded-md border" />}
      <ManagerPinField id="approve-food-wastage-pin" value={state.pin} onChange={(pin) => onState({ pin, error: '' })} autoFocus />
      <ErrorLine>{state.error}</ErrorLine>
    </DecisionDialog>
  );
}

function RejectDialog({ record, open, onClose, state, onState }: DecisionProps) {
  const reject = useRejectFoodWastage();
  const submit = async () => {
    if (!state.pin) return onState({ error: 'Manager PIN is required' });
    if (!state.reason.trim()) return onState({ error: 'Rejection reason is required' });
    try {
      await reject.mutateAsync({ id: record.id, reason: state.reason.trim(), managerPin: state.pin });
      notify.success('Food wastage rejected');
      onState({ pin: '', reason: '', error: '' });
      onClose();
    } catch (e) {
      onState({ error: errorMessage(e) || 'Failed to reject food wastage' });
    }
  };
  return (
    <DecisionDialog title="Reject Food Wastage" description="Rejecting leaves the stock as it is." open={open} pending={reject.isPending} pin={state.pin} confirm="Reject" destructive onClose={onClose} onSubmit={() => void submit()}>
      <Lines
        rows={[
          ['Item:', record.stockItemName],
          ['Quantity:', quantityText(record)],
        ]}
      />
      <Field id="reject-food-wastage-reason" label="Rejection Reason *">
        <Input id="reject-food-wastage-reason" className="h-11" autoFocus placeholder="Why is this being rejected?" value={state.reason} onChange={(e) => onState({ reason: e.target.value, error: '' })} />
      </Field>
      <ManagerPinField id="reject-food-wastage-pin" value={state.pin} onChange={(pin) => onState({ pin, error: '' })} />
      <ErrorLine>{state.error}</ErrorLine>
    </DecisionDialog>
  );
}

const CLEAR: DecisionState = { pin: '', reason: '', error: '' };

/** The pending records of one storage location, or of all of them without one. */
export function FoodWastageApprovals({ locationId }: { locationId?: string }) {
  const pending = usePendingFoodWastages(locationId);
  const { canApproveWastage } = usePermissions();
  const [selected, setSelected] = useState<FoodWastageRecord | null>(null);
  const [dialog, setDialog] = useState<'approve' | 'reject' | null>(null);
  // Each dialog keeps its own fields; the camera reopens the approval as it was left.
  const [approval, setApproval] = useState<DecisionState>(CLEAR);
  const [rejection, setRejection] = useState<DecisionState>(CLEAR);
  const open = (record: FoodWastageRecord, which: 'approve' | 'reject', fresh: boolean) => {
    setSelected(record);
    if (fresh) (which === 'approve' ? setApproval : setRejection)(CLEAR);
    setDialog(which);
  };

  if (pending.isPending) {
    return (
      <div className="flex items-center justify-center gap-2 p-8 text-muted-foreground">
        <Spinner className="h-5 w-5" />
        Loading...
      </div>
    );
  }
  const rows = pending.data ?? [];
  if (rows.length === 0) return <p className="p-8 text-center text-muted-foreground">No pending food wastage approvals</p>;
  return (
    <div className="overflow-x-auto">
      <Table aria-label="Pending food wastage" className="[&_td]:px-2 [&_th]:px-2">
        <TableHeader>
          <TableRow>
            {['Item', 'Category', 'Quantity', 'Est. Value', 'Reason', 'Recorded By', 'Date'].map((c) => (
              <TableHead key={c}>{c}</TableHead>
            ))}
            <TableHead className="text-right">Actions</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((r) => (
            <TableRow key={r.id} data-testid="pending-food-wastage-row">
              <TableCell className="font-semibold">{r.stockItemName}</TableCell>
              <TableCell>
                <Badge variant="secondary">{r.categoryName}</Badge>
              </TableCell>
              <TableCell className="whitespace-nowrap">{quantityText(r)}</TableCell>
              <TableCell className="tabular-nums">{formatCurrency(r.estimatedValue)}</TableCell>
              <TableCell className="max-w-[12rem] truncate" title={r.reason}>
                {r.reason}
              </TableCell>
              <TableCell>{r.recordedBy}</TableCell>
              <TableCell className="whitespace-nowrap">{formatDate(r.createdAt)}</TableCell>
              <TableCell>
                <div className="flex justify-end gap-2">
                  {r.photoPath && (
                    <Button variant="outline" size="icon" className="h-11 w-11" aria-label={`Photo of ${r.stockItemName}`} onClick={() => open(r, 'approve', false)}>
                      <Camera className="h-4 w-4" />
                    </Button>
                  )}
                  {canApproveWastage && (
                    <>
                      <Button variant="outline" className="h-11 px-3 text-green-700 dark:text-green-400" onClick={() => open(r, 'approve', true)}>
                        Approve
                      </Button>
                      <Button variant="outline" className="h-11 px-3 text-destructive" onClick={() => open(r, 'reject', true)}>
                        Reject
                      </Button>
                    </>
                  )}
                </div>
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
      {selected && <ApproveDialog record={selected} open={dialog === 'approve'} onClose={() => setDialog(null)} state={approval} onState={(s) => setApproval((old) => ({ ...old, ...s }))} />}
      {selected && <RejectDialog record={selected} open={dialog === 'reject'} onClose={() => setDialog(null)} state={rejection} onState={(s) => setRejection((old) => ({ ...old, ...s }))} />}
    </div>
  );
}
