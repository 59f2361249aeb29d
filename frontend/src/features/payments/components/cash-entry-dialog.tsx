// Cash paid into or taken out of the drawer, with one of the fixed reasons.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useAddCashEntry } from '../hooks/cash-shift-queries';
import { CASH_ENTRY_REASONS, cashEntryRefusal } from '../money-rules';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');
const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

export function CashEntryDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [direction, setDirection] = useState<'cash_in' | 'cash_out'>('cash_in');
  const [amount, setAmount] = useState('');
  const [reason, setReason] = useState('');
  const [notes, setNotes] = useState('');
  const add = useAddCashEntry();

  const close = () => {
    setDirection('cash_in');
    setAmount('');
    setReason('');
    setNotes('');
    onClose();
  };

  const record = async () => {
    const refusal = cashEntryRefusal(amount, reason);
    if (refusal) return void notify.error(refusal);
    try {
      const entry = await add.mutateAsync({ entryType: direction, amount: parseFloat(amount), reason, notes: notes.trim() || undefined });
      notify.success(`${entry.entryType === 'cash_in' ? 'Cash In' : 'Cash Out'} of ${formatCurrency(entry.amount)} recorded.`);
      close();
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to record cash entry.');
    }
  };

  const label = direction === 'cash_in' ? 'Cash In' : 'Cash Out';
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !add.isPending && close()}>
      <DialogContent className="max-w-md">
        <DialogTitle>Cash In / Out</DialogTitle>
        <DialogDescription className="sr-only">Record cash put into or taken out of the drawer</DialogDescription>
        <div className="grid grid-cols-2 gap-2" role="group" aria-label="Direction">
          {(['cash_in', 'cash_out'] as const).map((d) => (
            <Button key={d} type="button" size="lg" variant={direction === d ? 'default' : 'outline'} aria-pressed={direction === d} onClick={() => setDirection(d)} className={mergeClasses(direction === d && (d === 'cash_in' ? 'bg-green-600 hover:bg-green-700' : 'bg-red-600 hover:bg-red-700'))}>
              {d === 'cash_in' ? 'Cash In' : 'Cash Out'}
            </Button>
          ))}
        </div>
        <label className="space-y-1 text-sm font-medium">
          <span>Amount</span>
          <input autoFocus type="number" min={0.01} step={0.01} placeholder="0.00" value={amount} onChange={(e) => setAmount(e.target.value)} className={fieldClass} />
        </label>
        <label className="space-y-1 text-sm font-medium">
          <span>Reason</span>
          <select value={reason} onChange={(e) => setReason(e.target.value)} className={fieldClass}>
            <option value="" disabled>
              Select reason
            </option>
            {CASH_ENTRY_REASONS.map((r) => (
              <option key={r} value={r}>
                {r}
              </option>
            ))}
          </select>
        </label>
        <label className="space-y-1 text-sm font-medium">
          <span>Notes (optional)</span>
          <textarea rows={2} placeholder="Additional details..." value={notes} onChange={(e) => setNotes(e.target.value)} className="w-full rounded-md border bg-background px-3 py-2 text-sm" />
        </label>
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={add.isPending} onClick={close}>
            Cancel
          </Button>
          <Button size="lg" className="flex-1" disabled={add.isPending} onClick={() => void record()}>
            {add.isPending ? 'Recording...' : `Record ${label}`}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
