// Bar wastage waiting for a manager: the list, and approval or rejection with the PIN.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { Check, X } from '@/components/ui/icons';
import { usePermissions } from '@/lib/auth/permissions';
import type { BarWastageRecord } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { barApi, barKeys } from '../api';
import { useApproveBarWastage, usePendingWastages, useRejectBarWastage } from '../hooks';
import { wastageQuantity, wastageTypeOf } from '../rules';
import { ErrorLine, Field, HeadRow, Loading, fieldClass, shownTime } from './bar-parts';
import { MIN_PIN, ManagerPinField, pinRefusal } from '@/components/ui/manager-pin-field';

function Photo({ path }: { path: string }) {
  const photo = useQuery({ queryKey: barKeys.wastagePhoto(path), queryFn: () => barApi.getWastagePhoto(path), staleTime: 0, gcTime: 0, retry: false });
  return photo.data ? <img src={photo.data} alt="Wastage evidence" className="max-h-48 rounded-md border" /> : null;
}

function ApproveDialog({ record, onClose }: { record: BarWastageRecord; onClose: () => void }) {
  const approve = useApproveBarWastage();
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const submit = async () => {
    const refusal = pinRefusal(pin);
    if (refusal) return setError(refusal);
    setError('');
    try {
      await approve.mutateAsync({ id: record.id, managerPin: pin.trim() });
      notify.success('Wastage approved', { description: 'Inventory has been adjusted' });
      onClose();
    } catch (e) {
      setError(errorMessage(e) || 'Failed to approve wastage');
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && !approve.isPending && onClose()}>
      <DialogContent className="max-w-md">
        <DialogTitle>Approve Wastage</DialogTitle>
        <DialogDescription className="sr-only">Approve the bar wastage with the manager PIN</DialogDescription>
        <DialogForm onSubmit={() => void submit()} onCancel={onClose} submitLabel={approve.isPending ? 'Approving...' : 'Approve'} submitDisabled={approve.isPending || pin.length < MIN_PIN}>
          <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
            <dt className="text-muted-foreground">Item:</dt>
            <dd>{record.stockItemName}</dd>
            <dt className="text-muted-foreground">Quantity:</dt>
            <dd>{wastageQuantity(record)}</dd>
            <dt className="text-muted-foreground">Value:</dt>
            <dd>{formatCurrency(record.estimatedValue)}</dd>
          </dl>
          {record.exceedsThreshold && <p className="text-sm font-medium text-amber-700 dark:text-amber-300">{`Quantity exceeds the ${(record.thresholdPercent ?? 0).toFixed(0)}% threshold for this wastage type.`}</p>}
          {record.photoPath && (
            <div className="space-y-1">
              <p className="text-sm font-medium">Photo Evidence:</p>
              <Photo path={record.photoPath} />
            </div>
          )}
          <p className="text-xs text-muted-foreground">Approving will permanently deduct this quantity from inventory.</p>
          <ManagerPinField id="approve-wastage-pin" value={pin} onChange={setPin} autoFocus />
          <ErrorLine text={error} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function RejectDialog({ record, onClose }: { record: BarWastageRecord; onClose: () => void }) {
  const reject = useRejectBarWastage();
  const [reason, setReason] = useState('');
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const submit = async () => {
    if (!reason.trim()) return setError('Please provide a reason for rejection');
    const refusal = pinRefusal(pin);
    if (refusal) return setError(refusal);
    setError('');
    try {
      await reject.mutateAsync({ id: record.id, reason: reason.trim(), managerPin: pin.trim() });
      notify.success('Wastage rejected', { description: 'The wastage record has been rejected' });
      onClose();
    } catch (e) {
      setError(errorMessage(e) || 'Failed to reject wastage');
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && !reject.isPending && onClose()}>
      <DialogContent className="max-w-md">
        <DialogTitle>Reject Wastage</DialogTitle>
        <DialogDescription className="sr-only">Reject the bar wastage with the manager PIN</DialogDescription>
        <DialogForm onSubmit={() => void submit()} onCancel={onClose} submitLabel={reject.isPending ? 'Rejecting...' : 'Reject'} submitVariant="destructive" submitDisabled={reject.isPending || pin.length < MIN_PIN}>
          <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
            <dt className="text-muted-foreground">Item:</dt>
            <dd>{record.stockItemName}</dd>
            <dt className="text-muted-foreground">Recorded by:</dt>
            <dd>{record.recordedBy}</dd>
          </dl>
          <Field label="Reason for Rejection *" htmlFor="reject-wastage-reason">
            <input id="reject-wastage-reason" autoFocus className={fieldClass} placeholder="Why is this wastage being rejected?" value={reason} onChange={(e) => setReason(e.target.value)} />
          </Field>
          <ManagerPinField id="reject-wastage-pin" value={pin} onChange={setPin} />
          <ErrorLine text={error} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

export function PendingBarWastageList({ locationId }: { locationId?: string }) {
  const pending = usePendingWastages(locationId);
  const canApprove = usePermissions().hasPermission('wastage:approve');
  const [approving, setApproving] = useState<BarWastageRecord | null>(null);
  const [rejecting, setRejecting] = useState<BarWastageRecord | null>(null);

  if (pending.isPending) {
    return <Loading label="Loading pending wastage" />;
  }
  const rows = pending.data ?? [];
  if (rows.length === 0) return <p className="py-6 text-center text-muted-foreground">No pending wastage approvals</p>;
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm" aria-label="Pending wastage">
        <HeadRow columns={['Item', 'Type', 'Quantity', 'Est. Value', 'Reason', 'Recorded By', 'Date', ...(canApprove ? ['Actions'] : [])]} />
        <tbody>
          {rows.map((r) => (
            <tr key={r.id} className="border-b" data-testid="pending-wastage-row">
              <td className="py-2">
                <div className="font-medium">{r.stockItemName || 'Unknown'}</div>
                <div className="text-xs text-muted-foreground">{r.locationName}</div>
              </td>
              <td>
                <div className="flex flex-wrap items-center gap-1">
                  <span>{wastageTypeOf(r.wastageType)?.short ?? r.wastageType}</span>
                  {r.exceedsThreshold && <Badge variant="destructive">Over threshold</Badge>}
                  {r.photoPath && <Badge variant="outline">Photo</Badge>}
                </div>
              </td>
              <td>{wastageQuantity(r)}</td>
              <td className="tabular-nums">{formatCurrency(r.estimatedValue)}</td>
              <td className="max-w-[12rem] truncate" title={r.reason}>
                {r.reason}
              </td>
              <td>{r.recordedBy}</td>
              <td>{shownTime(r.createdAt)}</td>
              {canApprove && (
                <td>
                  <div className="flex gap-1">
                    <Button size="icon" variant="outline" className="h-11 w-11 text-green-700" aria-label={`Approve ${r.stockItemName ?? 'wastage'}`} onClick={() => setApproving(r)}>
                      <Check className="h-4 w-4" />
                    </Button>
                    <Button size="icon" variant="outline" className="h-11 w-11 text-destructive" aria-label={`Reject ${r.stockItemName ?? 'wastage'}`} onClick={() => setRejecting(r)}>
                      <X className="h-4 w-4" />
                    </Button>
                  </div>
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
      {approving && <ApproveDialog key={approving.id} record={approving} onClose={() => setApproving(null)} />}
      {rejecting && <RejectDialog key={rejecting.id} record={rejecting} onClose={() => setRejecting(null)} />}
    </div>
  );
}
