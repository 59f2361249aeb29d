// "Batch Settlement": payments for many outstanding accounts, run one after another.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Checkbox } from '@/components/ui/form-controls';
import { CircleCheck, CircleX, LoaderCircle } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Sheet, SheetContent, SheetTitle } from '@/components/ui/sheet';
import type { OutstandingAccount } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useOutstandingAccounts, useRecordCreditPayment } from '../hooks/use-credit';
import { batchOutcome, payableAgainst } from '../rules';
import type { SettlementMethod } from '../stores/settlement-store';
import { MethodButtons } from './method-buttons';

interface Row {
  account: OutstandingAccount;
  selected: boolean;
  amount: string;
  status: 'pending' | 'processing' | 'success' | 'error';
  error: string;
}

const valid = (r: Row) => r.selected && r.status === 'pending' && payableAgainst(Number.parseFloat(r.amount), r.account.creditBalance);

export function BatchSettlementSheet({ open, onOpenChange }: { open: boolean; onOpenChange: (o: boolean) => void }) {
  const accounts = useOutstandingAccounts(undefined, undefined, open);
  const pay = useRecordCreditPayment();
  const [rows, setRows] = useState<Row[] | null>(null);
  const [method, setMethod] = useState<SettlementMethod>('cash');
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);

  useEffect(() => {
    if (!open) setRows(null);
    else if (rows === null && accounts.data && !accounts.isFetching)
      setRows(accounts.data.filter((a) => a.creditBalance > 0).map((a) => ({ account: a, selected: false, amount: a.creditBalance.toFixed(2), status: 'pending', error: '' })));
  }, [open, accounts.data, accounts.isFetching, rows]);

  const list = rows ?? [];
  const pending = list.filter((r) => r.status === 'pending');
  const chosen = list.filter(valid);
  const total = chosen.reduce((sum, r) => sum + Number.parseFloat(r.amount), 0);
  const change = (i: number, c: Partial<Row>) => setRows((rs) => (rs ?? []).map((r, j) => (j === i ? { ...r, ...c } : r)));
  const allSelected = list.every((r) => r.selected || r.status === 'success');

  const run = async () => {
    setConfirming(false);
    setRunning(true);
    let ok = 0;
    let failed = 0;
    for (const [i, r] of list.entries()) {
      if (!valid(r)) continue;
      change(i, { status: 'processing' });
      try {
        await pay.mutateAsync({ customerId: r.account.customerId, amount: Number.parseFloat(r.amount), paymentMethod: method });
        change(i, { status: 'success', selected: false });
        ok += 1;
      } catch (e) {
        change(i, { status: 'error', error: (e instanceof Error ? e.message : typeof e === 'string' ? e : '') || 'Failed' });
        failed += 1;
      }
    }
    setRunning(false);
    const outcome = batchOutcome(ok, failed);
    if (outcome.kind === 'error') notify.error(outcome.text);
    else notify.success(outcome.text);
  };

  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent className="flex w-full flex-col sm:max-w-lg" data-testid="batch-settlement">
        <SheetTitle>Batch Settlement</SheetTitle>
        <div className="space-y-2">
          <Label>Payment Method (for all)</Label>
          <MethodButtons value={method} onChange={setMethod} disabled={running} />
        </div>
        {pending.length > 0 && (
          <div className="flex gap-2">
            <Button variant="outline" size="sm" disabled={running} onClick={() => setRows(list.map((r) => (r.status === 'success' ? r : { ...r, selected: !allSelected })))}>
              {allSelected ? 'Deselect All' : 'Select All'}
            </Button>
            <Button variant="outline" size="sm" disabled={running || !pending.some((r) => r.selected)} onClick={() => setRows(list.map((r) => (r.selected && r.status === 'pending' ? { ...r, amount: r.account.creditBalance.toFixed(2) } : r)))}>
              Full Amount
            </Button>
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto">
          {rows === null ? (
            <p className="text-muted-foreground">Loading accounts...</p>
          ) : list.length === 0 ? (
            <p className="text-muted-foreground">No outstanding balances</p>
          ) : (
            <ul className="divide-y rounded-md border">
              {list.map((r, i) => (
                <li key={r.account.customerId} className="flex items-center gap-3 p-2" data-testid="batch-row">
                  {r.status === 'success' ? (
                    <CircleCheck className="h-5 w-5 text-green-600" aria-label="Settled" />
                  ) : r.status === 'error' ? (
                    <CircleX className="h-5 w-5 text-red-600" aria-label="Failed" />
                  ) : r.status === 'processing' ? (
                    <LoaderCircle className="h-5 w-5 animate-spin" aria-label="Processing" />
                  ) : (
                    <Checkbox aria-label={`Select ${r.account.customerName}`} checked={r.selected} disabled={running} onCheckedChange={(v) => change(i, { selected: v === true })} />
                  )}
                  <div className="min-w-0 flex-1">
                    <div className="font-medium">{r.account.customerName}</div>
                    <div className="text-xs text-muted-foreground">
                      {r.account.customerPhone} — Due: {formatCurrency(r.account.creditBalance)}
                    </div>
                    {r.status === 'error' && <div className="text-xs text-red-600">{r.error}</div>}
                  </div>
                  {r.status === 'pending' && (
                    <Input
                      aria-label={`Amount for ${r.account.customerName}`}
                      type="number"
                      step={0.01}
                      min={0}
                      max={r.account.creditBalance}
                      disabled={running}
                      className={mergeClasses('h-9 w-28', r.selected && !valid(r) && 'border-red-500')}
                      value={r.amount}
                      onChange={(e) => change(i, { amount: e.target.value })}
                    />
                  )}
                </li>
              ))}
            </ul>
          )}
        </div>
        <div className="space-y-2 border-t pt-3">
          <div className="flex justify-between text-sm">
            <span>
              {counted(chosen.length, 'customer')} selected
            </span>
            <span className="font-medium">Total: {formatCurrency(total)}</span>
          </div>
          <Button size="lg" className="w-full" disabled={chosen.length === 0 || running} onClick={() => setConfirming(true)}>
            {running ? 'Processing...' : `Settle ${counted(chosen.length, 'Account')} — ${formatCurrency(total)}`}
          </Button>
        </div>
        <Dialog open={confirming} onOpenChange={setConfirming}>
          <DialogContent className="max-w-md">
            <DialogTitle>Confirm Bulk Settlement</DialogTitle>
            <p>
              This will record {counted(chosen.length, 'payment')} totalling {formatCurrency(total)} via {method}. This action cannot be undone.
            </p>
            <DialogFooter>
              <Button variant="outline" onClick={() => setConfirming(false)}>
                Cancel
              </Button>
              <Button onClick={() => void run()}>Confirm &amp; Settle</Button>
            </DialogFooter>
          </DialogContent>
        </Dialog>
      </SheetContent>
    </Sheet>
  );
}
