// Recording what a gateway paid for one date, method and gateway: the figures are checked as
// they are typed, and a save over warnings needs the user's explicit acknowledgement.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { CircleX, TriangleAlert } from '@/components/ui/icons';
import { reportApi } from '@/lib/report-api';
import type { SettlementReportRow, SettlementValidation, SettlementWarning } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useRecordSettlement } from '../hooks/settlement-queries';
import { ERROR_LEVEL_WARNINGS, capitalise, feeDeviation, figure, parseBreakdown, round2 } from '../money-rules';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');
const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';
const toneClass = { green: 'text-green-700', amber: 'text-amber-600', red: 'text-red-600' } as const;

export function WarningList({ warnings }: { warnings: SettlementWarning[] }) {
  return (
    <ul className="space-y-1" aria-label="Warnings">
      {warnings.map((w) => {
        const error = ERROR_LEVEL_WARNINGS.includes(w.code);
        const Icon = error ? CircleX : TriangleAlert;
        return (
          <li key={w.code} data-code={w.code} className={mergeClasses('flex gap-2 rounded-md border p-2 text-sm', error ? 'border-red-300 bg-red-50 text-red-700' : 'border-amber-300 bg-amber-50 text-amber-800')}>
            <Icon className="mt-0.5 h-4 w-4 shrink-0" />
            <span>{w.message}</span>
          </li>
        );
      })}
    </ul>
  );
}

export function RecordSettlementDialog({ line, onClose }: { line: SettlementReportRow | null; onClose: () => void }) {
  const [settled, setSettled] = useState('');
  const [fees, setFees] = useState('0');
  const [reference, setReference] = useState('');
  const [notes, setNotes] = useState('');
  const [status, setStatus] = useState('settled');
  const [validation, setValidation] = useState<SettlementValidation | null>(null);
  const [raised, setRaised] = useState<SettlementWarning[] | null>(null);
  const [ticked, setTicked] = useState(false);
  const record = useRecordSettlement();
  const live = useRef(0);

  useEffect(() => {
    if (!line) return;
    const has = line.settledAmount !== null;
    setSettled(has ? String(line.settledAmount) : '');
    setFees(has ? String(line.gatewayFees ?? 0) : '0');
    setReference(has ? (line.bankReference ?? '') : '');
    setNotes(has ? (line.notes ?? '') : '');
    setStatus(has && line.status === 'disputed' ? 'disputed' : 'settled');
    setValidation(null);
    setRaised(null);
    setTicked(false);
  }, [line]);

  // One validation per pause in typing; a newer figure cancels the pending one and any answer in flight.
  useEffect(() => {
    const ticket = ++live.current;
    if (!line || settled === '') {
      setValidation(null);
      return;
    }
    const timer = window.setTimeout(() => {
      reportApi
        .validateSettlement({ settlementDate: line.settlementDate, paymentMethod: line.paymentMethod, gatewayName: line.gatewayName, settledAmount: figure(settled), gatewayFees: figure(fees) })
        .then((v) => ticket === live.current && setValidation(v))
        .catch(() => ticket === live.current && setValidation(null));
    }, 300);
    return () => window.clearTimeout(timer);
  }, [line, settled, fees]);

  if (!line) return null;
  const pos = line.posAmount;
  const difference = round2(pos - figure(settled) - figure(fees));
  const breakdown = parseBreakdown(validation?.expectedFeeBreakdown);
  const expected = validation?.expectedFees ?? null;
  const deviation = expected !== null ? feeDeviation(figure(fees), expected) : null;

  const send = async (acknowledged: string[] | null) => {
    const s = figure(settled);
    const f = figure(fees);
    if (s < 0) return void notify.error('Settled amount cannot be negative.');
    if (f < 0) return void notify.error('Gateway fees cannot be negative.');
    try {
      const result = await record.mutateAsync({
        settlementDate: line.settlementDate,
        paymentMethod: line.paymentMethod,
        gatewayName: line.gatewayName,
        settledAmount: s,
        gatewayFees: f,
        bankReference: reference.trim() || undefined,
        notes: notes.trim() || undefined,
        status,
        warningsAcknowledged: acknowledged,
      });
      if (result.saved) {
        notify.success('Settlement recorded successfully.');
        onClose();
      } else {
        setRaised(result.warnings);
        setTicked(false);
      }
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to record settlement.');
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && !record.isPending && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-lg overflow-y-auto">
        <DialogTitle>{line.recordId ? 'Edit Settlement' : 'Record Settlement'}</DialogTitle>
        <DialogDescription className="sr-only">Enter what the gateway paid into the bank</DialogDescription>
        <div className="grid grid-cols-2 gap-1 rounded-md bg-muted p-3 text-sm">
          <span>Date: {line.settlementDate}</span>
          <span>Method: {capitalise(line.paymentMethod)}</span>
          {line.gatewayName && <span>Gateway: {line.gatewayName}</span>}
          <span>POS Amount: {formatCurrency(pos)}</span>
          <span>Transactions: {line.txnCount}</span>
        </div>
        {raised ? (
          <div className="space-y-3">
            <p className="text-sm font-medium">The following warnings were raised. Please review before saving.</p>
            <WarningList warnings={raised} />
            <label className="flex items-start gap-2 text-sm">
              <input type="checkbox" className="mt-1 h-4 w-4" checked={ticked} onChange={(e) => setTicked(e.target.checked)} />
              I have verified these values are correct and want to save anyway.
            </label>
            <DialogFooter className="flex-row gap-2">
              <Button
                variant="outline"
                size="lg"
                className="flex-1"
                disabled={record.isPending}
                onClick={() => {
                  setRaised(null);
                  setTicked(false);
                }}
              >
                Back
              </Button>
              <Button size="lg" className="flex-1" disabled={!ticked || record.isPending} onClick={() => void send(raised.map((w) => w.code))}>
                {record.isPending ? 'Saving...' : 'Save Anyway'}
              </Button>
            </DialogFooter>
          </div>
        ) : (
          <div className="space-y-3 text-sm">
            <div className="grid grid-cols-2 gap-3">
              <label className="space-y-1 font-medium">
                <span>Settled Amount (received in bank)</span>
                <input type="number" min={0} step={0.01} placeholder="0.00" value={settled} onChange={(e) => setSettled(e.target.value)} className={fieldClass} />
              </label>
              <label className="space-y-1 font-medium">
                <span>Gateway Fees</span>
                <input type="number" min={0} step={0.01} placeholder="0.00" value={fees} onChange={(e) => setFees(e.target.value)} className={fieldClass} />
              </label>
            </div>
            <div className="flex justify-between rounded-md border p-3" data-testid="settlement-difference">
              <span>Difference</span>
              <span className={mergeClasses('font-semibold', difference === 0 ? 'text-green-700' : difference > 0 ? 'text-amber-600' : 'text-red-600')}>{formatCurrency(difference)}</span>
            </div>
            {expected !== null && (
              <div className="space-y-1 rounded-md border p-3" data-testid="expected-fees">
                <div className="flex justify-between font-medium">
                  <span>Expected Fees</span>
                  <span>{formatCurrency(expected)}</span>
                </div>
                {breakdown && (
                  <div className="text-xs text-muted-foreground">
                    Rate: ({breakdown.cardNetwork ? `${breakdown.cardNetwork} rate` : 'default rate'})
                    {breakdown.ratePercent > 0 && <div>{`${breakdown.ratePercent}% of ${formatCurrency(pos)} = ${formatCurrency(breakdown.rateComponent)}`}</div>}
                    {breakdown.perTxnFee > 0 && breakdown.txnCount > 0 && <div>{`${breakdown.txnCount} txns x ${formatCurrency(breakdown.perTxnFee)} = ${formatCurrency(breakdown.txnComponent)}`}</div>}
                  </div>
                )}
                {deviation && (
                  <div className="flex justify-between">
                    <span>Fee Deviation</span>
                    <span className={toneClass[deviation.tone]}>
                      {deviation.deviation === 0 ? formatCurrency(0) : deviation.deviation > 0 ? `${formatCurrency(deviation.deviation)} over` : `${formatCurrency(-deviation.deviation)} under`}
                    </span>
                  </div>
                )}
              </div>
            )}
            {settled !== '' && validation && expected === null && (
              <p className="text-muted-foreground">
                No rate configured for {line.paymentMethod}
                {line.gatewayName ? ` / ${line.gatewayName}` : ''} — add one in <strong>Settings &gt; Payments</strong>.
              </p>
            )}
            {validation && validation.warnings.length > 0 && <WarningList warnings={validation.warnings} />}
            <label className="block space-y-1 font-medium">
              <span>Status</span>
              <select value={status} onChange={(e) => setStatus(e.target.value)} className={fieldClass}>
                <option value="settled">Settled</option>
                <option value="disputed">Disputed</option>
              </select>
            </label>
            <label className="block space-y-1 font-medium">
              <span>Bank Reference (optional)</span>
              <input placeholder="UTR / Reference number" value={reference} onChange={(e) => setReference(e.target.value)} className={fieldClass} />
            </label>
            <label className="block space-y-1 font-medium">
              <span>Notes (optional)</span>
              <textarea rows={2} placeholder="Any remarks..." value={notes} onChange={(e) => setNotes(e.target.value)} className="w-full rounded-md border bg-background px-3 py-2" />
            </label>
            <DialogFooter className="flex-row gap-2">
              <Button variant="outline" size="lg" className="flex-1" disabled={record.isPending} onClick={onClose}>
                Cancel
              </Button>
              <Button size="lg" className="flex-1" disabled={record.isPending || settled === ''} onClick={() => void send(null)}>
                {record.isPending ? 'Saving...' : 'Save Settlement'}
              </Button>
            </DialogFooter>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
