// Opening and closing a cashier's shift, and the prompt that asks for one on the billing screen.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Spinner } from '@/components/ui/spinner';
import { printerApi } from '@/lib/printer-api';
import { useSettings } from '@/lib/settings';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { Shift } from '@/lib/bindings';
import { formatContext, formatCurrency, formatDateTime } from '@/lib/format';
import { methodMoneyLines } from '@/lib/method-money';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useCloseShift, useCurrentShift, useOpenShift, useShiftSummary } from '../hooks/cash-shift-queries';
import { cashCount, expectedDrawerCash, varianceVerdict } from '../money-rules';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');
const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';
export const SHIFT_PROMPT_KEY = 'shiftPromptDismissed';

/** Whether the billing screen should ask for a shift: shifts on, none open, not skipped this session. */
export function useShiftPrompt() {
  const settings = useSettings();
  const signedIn = useAuthStore((s) => Boolean(s.token));
  // A switch of user (menu or Ctrl+U) starts a new session, even for the same person.
  const session = useAuthStore((s) => s.token);
  const current = useCurrentShift();
  const [dismissed, setDismissed] = useState(() => sessionStorage.getItem(SHIFT_PROMPT_KEY) === 'true');
  const [seenSession, setSeenSession] = useState(session);
  if (seenSession !== session) {
    setSeenSession(session);
    sessionStorage.removeItem(SHIFT_PROMPT_KEY);
    setDismissed(false);
  }
  const [open, setOpen] = useState(false);
  const wanted = signedIn && settings.isSuccess && settings.data.shiftsEnabled && current.isSuccess && current.data === null && !dismissed;
  useEffect(() => {
    if (wanted) setOpen(true);
  }, [wanted]);
  return {
    open,
    close: () => setOpen(false),
    skip: () => {
      sessionStorage.setItem(SHIFT_PROMPT_KEY, 'true');
      setDismissed(true);
      setOpen(false);
    },
  };
}

export function OpenShiftDialog({ open, onClose, onSkip }: { open: boolean; onClose: () => void; onSkip: () => void }) {
  const [amount, setAmount] = useState('');
  const openShift = useOpenShift();
  const close = () => {
    setAmount('');
    onClose();
  };
  const submit = async () => {
    const value = cashCount(amount);
    if (value === null) return void notify.error('Please enter a valid opening cash amount');
    try {
      await openShift.mutateAsync(value);
      notify.success('Shift opened successfully');
      close();
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to open shift');
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !openShift.isPending && close()}>
      <DialogContent className="max-w-md">
        <DialogTitle>Open Shift</DialogTitle>
        <DialogDescription>Count the cash in the drawer and enter the opening amount to start your shift.</DialogDescription>
        <label className="space-y-1 text-sm font-medium">
          <span>Opening Cash ({formatContext.displaySymbol})</span>
          <input autoFocus type="number" min={0} step={0.01} placeholder="0.00" value={amount} onChange={(e) => setAmount(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void submit()} className={fieldClass} />
        </label>
        <DialogFooter className="flex-row gap-2">
          <Button
            variant="outline"
            size="lg"
            className="flex-1"
            disabled={openShift.isPending}
            onClick={() => {
              setAmount('');
              onSkip();
            }}
          >
            Skip
          </Button>
          <Button size="lg" className="flex-1" disabled={openShift.isPending} onClick={() => void submit()}>
            {openShift.isPending ? 'Opening...' : 'Open Shift'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function Line({ label, value, negative, positive, count }: { label: string; value: number; negative?: boolean; positive?: boolean; count?: boolean }) {
  return (
    <div className="flex justify-between">
      <span className="text-muted-foreground">{label}</span>
      <span className={mergeClasses(negative && 'text-red-600', positive && 'text-green-600')}>
        {negative ? '-' : positive ? '+' : ''}
        {count ? value : formatCurrency(value)}
      </span>
    </div>
  );
}

export function CloseShiftDialog({ shift, open, onClose }: { shift: Shift | null | undefined; open: boolean; onClose: () => void }) {
  const summary = useShiftSummary(shift?.id, open);
  const closeShift = useCloseShift();
  const [closing, setClosing] = useState('');
  const [notes, setNotes] = useState('');
  const close = () => {
    setClosing('');
    setNotes('');
    onClose();
  };
  const s = summary.data;
  const expected = s ? expectedDrawerCash(s) : 0;
  const payments = s ? methodMoneyLines(s.takenByMethod, s.refundedByMethod) : [];
  const counted = closing.trim() === '' ? NaN : Number(closing);
  const variance = Number.isFinite(counted) ? counted - expected : null;
  const verdict = variance === null ? null : varianceVerdict(variance);

  const submit = async () => {
    if (!shift || !s) return;
    const value = cashCount(closing);
    if (value === null) return void notify.error('Please enter a valid closing cash amount');
    try {
      const closed = await closeShift.mutateAsync({ shiftId: shift.id, input: { closingCash: value, notes: notes.trim() || undefined } });
      const v = closed.cashVariance ?? 0;
      notify.success(Math.abs(v) < 0.01 ? 'Shift closed. Cash balanced perfectly!' : `Shift closed. Variance: ${formatCurrency(v)}`);
      printerApi.printShiftCloseReport(shift.id).catch(() => undefined);
      close();
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to close shift');
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !closeShift.isPending && close()}>
      <DialogContent className="max-h-[95vh] max-w-md overflow-y-auto">
        <DialogTitle>Close Shift</DialogTitle>
        <DialogDescription className="sr-only">Count the drawer and close the current shift</DialogDescription>
        {summary.isLoading ? (
          <Spinner className="h-6 w-6" />
        ) : !s ? (
          <p className="text-sm text-muted-foreground">Unable to load shift summary.</p>
        ) : (
          <div className="space-y-3 text-sm">
            <p>Started: {formatDateTime(s.shift.startAt.replace(' ', 'T'))}</p>
            {/* The bills it settled, its refunds' cancellations already out of them. */}
            <div className="space-y-1 rounded-md border p-3" data-testid="shift-sales">
              <Line label="Total Orders" value={s.totalOrders} count />
              <Line label="Total Sales" value={s.totalSales} />
              {s.discountTotal > 0 && <Line label="Discounts" value={s.discountTotal} negative />}
            </div>
            {/* Each method as its drawer took it, beside what its refunds paid back by it, as the slip prints them. */}
            {payments.length > 0 && (
              <div className="space-y-1 rounded-md border p-3" data-testid="shift-payments">
                <p className="font-medium">Payments</p>
                {payments.map((line, i) => (
                  <div key={`${line.label}-${i}`} className={mergeClasses('flex justify-between', line.indent && 'pl-3', line.total && 'font-semibold')}>
                    <span className={line.total ? undefined : 'text-muted-foreground'}>{line.label}</span>
                    <span>{formatCurrency(line.amount)}</span>
                  </div>
                ))}
              </div>
            )}
            <div className="space-y-1 rounded-md border p-3" data-testid="shift-drawer">
              <Line label="Opening Cash" value={s.shift.openingCash} />
              <Line label="Cash Sales" value={s.cashSales} positive />
              {s.cashRefundTotal > 0 && <Line label="Cash Refunds" value={s.cashRefundTotal} negative />}
              {s.cashInTotal > 0 && <Line label="Cash In" value={s.cashInTotal} positive />}
              {s.cashOutTotal > 0 && <Line label="Cash Out" value={s.cashOutTotal} negative />}
              <div className="flex justify-between font-semibold" data-testid="expected-cash">
                <span>Expected Cash in Drawer</span>
                <span>{formatCurrency(expected)}</span>
              </div>
            </div>
            <label className="block space-y-1 font-medium">
              <span>Actual Closing Cash ({formatContext.displaySymbol})</span>
              <input autoFocus type="number" min={0} step={0.01} placeholder="0.00" value={closing} onChange={(e) => setClosing(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void submit()} className={fieldClass} />
            </label>
            {variance !== null && verdict && (
              <div className={mergeClasses('rounded-md p-3 font-semibold', verdict.short ? 'bg-red-100 text-red-700' : 'bg-green-100 text-green-700')} data-testid="shift-variance">
                Variance: {formatCurrency(variance)}
                {verdict.suffix}
              </div>
            )}
            <label className="block space-y-1 font-medium">
              <span>Notes (optional)</span>
              <textarea rows={2} placeholder="Any notes about cash discrepancies..." value={notes} onChange={(e) => setNotes(e.target.value)} className="w-full rounded-md border bg-background px-3 py-2 text-sm" />
            </label>
          </div>
        )}
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={closeShift.isPending} onClick={close}>
            Cancel
          </Button>
          <Button size="lg" className="flex-1" disabled={closeShift.isPending || summary.isLoading || !s} onClick={() => void submit()}>
            {closeShift.isPending ? 'Closing...' : 'Close Shift'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
