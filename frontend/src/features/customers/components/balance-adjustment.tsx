// A manager-approved correction of a balance: positive raises what the customer owes,
// negative lowers it (how a refund owed to the customer is settled).
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useAdjustCreditBalance } from '../hooks/use-credit';
import { pinComplete } from '../rules';

export function BalanceAdjustment({ customerId, balance }: { customerId: string; balance: number }) {
  const [open, setOpen] = useState(false);
  const [amount, setAmount] = useState('');
  const [notes, setNotes] = useState('');
  const [pin, setPin] = useState('');
  const adjust = useAdjustCreditBalance();
  const value = Number.parseFloat(amount);
  const ready = Number.isFinite(value) && value !== 0 && pinComplete(pin) && !adjust.isPending;
  if (!open)
    return (
      <Button variant="outline" className="w-full" onClick={() => setOpen(true)}>
        Balance Adjustment
      </Button>
    );
  const submit = () => {
    if (!ready) return;
    adjust.mutate(
      { customerId, amount: value, managerPin: pin, ...(notes.trim() ? { notes: notes.trim() } : {}) },
      {
        onSuccess: (tx) => {
          notify.success(`Balance adjusted. New balance: ${formatCurrency(tx.balanceAfter)}`);
          setOpen(false);
          setAmount('');
          setNotes('');
          setPin('');
        },
        onError: (e) => notify.error((e instanceof Error ? e.message : typeof e === 'string' ? e : '') || 'Adjustment failed'),
      },
    );
  };
  return (
    <div className="space-y-3 rounded-md border p-3" data-testid="balance-adjustment">
      <div className="font-medium">Balance Adjustment</div>
      <p className="text-xs text-muted-foreground">A positive amount raises what the customer owes; a negative amount lowers it.</p>
      <div className="space-y-1">
        <Label htmlFor="adjust-amount">Adjustment Amount</Label>
        <Input id="adjust-amount" type="number" step={0.01} placeholder={balance < 0 ? Math.abs(balance).toFixed(2) : '-100.00'} value={amount} onChange={(e) => setAmount(e.target.value)} />
      </div>
      <div className="space-y-1">
        <Label htmlFor="adjust-notes">Notes (optional)</Label>
        <Input id="adjust-notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
      </div>
      <ManagerPinField id="adjust-pin" label="Manager PIN" value={pin} onChange={setPin} />
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={() => setOpen(false)}>
          Cancel
        </Button>
        <Button disabled={!ready} onClick={submit}>
          {adjust.isPending ? 'Applying...' : 'Apply Adjustment'}
        </Button>
      </div>
    </div>
  );
}
