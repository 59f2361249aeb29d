// The Reports screen's reconciliation of digital payments against what was settled, per
// business date, method and gateway, with recording, disputing and deleting per line.
import { useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { TriangleAlert } from '@/components/ui/icons';
import type { SettlementReportRow } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useDeleteSettlement, useMarkDisputed, useSettlementReport } from '../hooks/settlement-queries';
import { SETTLEMENT_METHODS, SETTLEMENT_STATUSES, capitalise, discrepancySubtitle } from '../money-rules';
import { RecordSettlementDialog } from './record-settlement-dialog';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');
const selectClass = 'h-11 rounded-md border bg-background px-3 text-sm';
const STATUS_BADGES: Record<string, string> = { settled: 'Settled', disputed: 'Disputed' };

function SummaryCard({ title, value, subtitle, highlight }: { title: string; value: number; subtitle?: string; highlight?: boolean }) {
  return (
    <Card className={mergeClasses(highlight && 'border-amber-400 bg-amber-50')} data-testid="settle-card">
      <CardContent className="space-y-1 p-3">
        <div className="text-xs font-medium text-muted-foreground">{title}</div>
        <div className="text-xl font-semibold">{formatCurrency(value)}</div>
        {subtitle && <div className="text-xs text-muted-foreground">{subtitle}</div>}
      </CardContent>
    </Card>
  );
}

export function SettlePanel({ startDate, endDate }: { startDate: string; endDate: string }) {
  const [method, setMethod] = useState('all');
  const [gateway, setGateway] = useState('all');
  const [status, setStatus] = useState('all');
  const [flagged, setFlagged] = useState(false);
  const [open, setOpen] = useState(true);
  const [editing, setEditing] = useState<SettlementReportRow | null>(null);
  const report = useSettlementReport(startDate, endDate, { method, gateway, status });
  const dispute = useMarkDisputed();
  const remove = useDeleteSettlement();

  const data = report.data;
  const lines = useMemo(() => (data?.lines ?? []).filter((l) => !flagged || l.warningsAcknowledged !== null), [data, flagged]);

  const act = async (run: () => Promise<unknown>, done: string, fallback: string) => {
    try {
      await run();
      notify.success(done);
    } catch (e) {
      notify.error(messageOf(e) || fallback);
    }
  };

  const s = data?.summary;
  const pendingAmount = (data?.lines ?? []).filter((l) => l.status === 'pending').reduce((t, l) => t + l.posAmount, 0);
  return (
    <div className="space-y-4" data-testid="settle-panel">
      <div className="flex flex-wrap items-center gap-2">
        <select aria-label="Payment Method" value={method} onChange={(e) => setMethod(e.target.value)} className={selectClass}>
          <option value="all">All Methods</option>
          {SETTLEMENT_METHODS.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
        {(data?.gateways.length ?? 0) > 0 && (
          <select aria-label="Gateway" value={gateway} onChange={(e) => setGateway(e.target.value)} className={selectClass}>
            <option value="all">All Gateways</option>
            {data?.gateways.map((g) => (
              <option key={g} value={g}>
                {g}
              </option>
            ))}
          </select>
        )}
        <select aria-label="Status" value={status} onChange={(e) => setStatus(e.target.value)} className={selectClass}>
          <option value="all">All Statuses</option>
          {SETTLEMENT_STATUSES.map((m) => (
            <option key={m.value} value={m.value}>
              {m.label}
            </option>
          ))}
        </select>
        <Button variant={flagged ? 'default' : 'outline'} className="h-11" aria-pressed={flagged} onClick={() => setFlagged(!flagged)}>
          Flagged{s && s.flaggedCount > 0 ? ` (${s.flaggedCount})` : ''}
        </Button>
      </div>
      {report.isLoading && <p className="text-muted-foreground">Loading settlement data...</p>}
      {report.isError && (
        <p className="text-destructive">
          Failed to load report: {messageOf(report.error)}
        </p>
      )}
      {s && (
        <>
          <div className="grid grid-cols-5 gap-2">
            <SummaryCard title="Pending Amount" value={pendingAmount} subtitle={`${s.pendingCount} pending`} />
            <SummaryCard title="Settled Amount" value={s.totalSettledAmount} subtitle={`${s.settledCount} settled`} />
            <SummaryCard title="Gateway Fees" value={s.totalGatewayFees} subtitle={s.avgFeePercent > 0 ? `${s.avgFeePercent}% avg fee` : undefined} />
            <SummaryCard title="Discrepancy" value={s.totalDifference} subtitle={discrepancySubtitle(s.disputedCount, s.flaggedCount) || undefined} highlight={s.totalDifference !== 0} />
            <SummaryCard title="Fee Deviation" value={s.feeDeviation} subtitle={s.totalExpectedFees > 0 ? `Expected: ${formatCurrency(s.totalExpectedFees)}` : 'No rates configured'} highlight={s.feeDeviation !== 0} />
          </div>
          <section className="rounded-md border">
            <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="flex min-h-11 w-full items-center justify-between px-3 text-left font-semibold">
              Settlement Lines
              {!open && <span className="text-sm font-normal text-muted-foreground">{counted(lines.length, 'line')}</span>}
            </button>
            {open &&
              (lines.length === 0 ? (
                <p className="p-4 text-center text-muted-foreground">{flagged ? 'No flagged settlement lines found.' : 'No digital payments found in this date range.'}</p>
              ) : (
                <div className="overflow-x-auto">
                  <table className="w-full text-sm">
                    <thead className="bg-muted text-left">
                      <tr>
                        {['Date', 'Method', 'Gateway', 'Txns', 'POS Amount', 'Settled', 'Fees', 'Expected', 'Diff', 'Status', 'Actions'].map((h) => (
                          <th key={h} className="px-2 py-2 font-medium">
                            {h}
                          </th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {lines.map((l) => {
                        const drift = l.expectedFees !== null && l.gatewayFees !== null && Math.abs(l.gatewayFees - l.expectedFees) > 0.05 * l.expectedFees;
                        return (
                          <tr key={`${l.settlementDate}|${l.paymentMethod}|${l.gatewayName ?? '\u0000'}`} className="border-t" data-testid="settle-line">
                            <td className="px-2 py-1">{l.settlementDate}</td>
                            <td className="px-2 py-1">{capitalise(l.paymentMethod)}</td>
                            <td className="px-2 py-1">{l.gatewayName || '-'}</td>
                            <td className="px-2 py-1">{l.txnCount}</td>
                            <td className="px-2 py-1">{formatCurrency(l.posAmount)}</td>
                            <td className="px-2 py-1">{l.settledAmount === null ? '-' : formatCurrency(l.settledAmount)}</td>
                            <td className="px-2 py-1">{l.gatewayFees === null ? '-' : formatCurrency(l.gatewayFees)}</td>
                            <td className={mergeClasses('px-2 py-1', drift && 'text-amber-600')}>{l.expectedFees !== null ? formatCurrency(l.expectedFees) : l.status === 'pending' ? 'No rate' : '-'}</td>
                            <td className={mergeClasses('px-2 py-1', l.difference === null ? '' : l.difference === 0 ? 'text-green-700' : l.difference > 0 ? 'text-amber-600' : 'text-red-600')}>
                              {l.difference === null ? '-' : formatCurrency(l.difference)}
                            </td>
                            <td className="px-2 py-1">
                              <span className="inline-flex items-center gap-1">
                                <span className="rounded bg-muted px-1.5 text-xs font-semibold">{STATUS_BADGES[l.status] ?? 'Pending'}</span>
                                {l.warningsAcknowledged !== null && (
                                  <span title="Saved with warnings" aria-label="Saved with warnings">
                                    <TriangleAlert className="h-4 w-4 text-amber-600" />
                                  </span>
                                )}
                              </span>
                            </td>
                            <td className="px-2 py-1">
                              <div className="flex flex-wrap gap-1">
                                {l.status === 'pending' ? (
                                  <Button size="sm" className="h-9" onClick={() => setEditing(l)}>
                                    Record
                                  </Button>
                                ) : (
                                  <>
                                    <Button size="sm" variant="outline" className="h-9" onClick={() => setEditing(l)}>
                                      Edit
                                    </Button>
                                    {l.status === 'settled' && l.recordId && (
                                      <Button size="sm" variant="outline" className="h-9" disabled={dispute.isPending} onClick={() => void act(() => dispute.mutateAsync(l.recordId as string), 'Marked as disputed.', 'Failed to update.')}>
                                        Mark as Disputed
                                      </Button>
                                    )}
                                    {l.recordId && (
                                      <Button size="sm" variant="outline" className="h-9 text-destructive" disabled={remove.isPending} onClick={() => void act(() => remove.mutateAsync(l.recordId as string), 'Settlement record deleted.', 'Failed to delete.')}>
                                        Delete
                                      </Button>
                                    )}
                                  </>
                                )}
                              </div>
                            </td>
                          </tr>
                        );
                      })}
                    </tbody>
                  </table>
                </div>
              ))}
          </section>
        </>
      )}
      <RecordSettlementDialog line={editing} onClose={() => setEditing(null)} />
    </div>
  );
}
