// One session: its counts and totals, its results filtered here, each difference resolved
// or disputed, and the session linked to a settlement record.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Field, selectClass } from '@/components/ui/field';
import { Input, Textarea } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import type { SyncAggregatorReconResult } from '@/lib/bindings';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useLinkSettlement, useReconciliation, useUpdateReconResult } from '../hooks/recon-queries';
import {
  DISPUTE_REASONS,
  MATCH_FILTERS,
  MatchStatusBadge,
  PAYOUT_MATCH_TOLERANCE,
  RESOLUTION_FILTERS,
  ResolutionBadge,
  platformName,
} from './recon-labels';

function orderLabel(r: SyncAggregatorReconResult): string {
  return r.platformOrderId ?? r.orderId ?? '—';
}

const money = (v: number | null) => (v === null ? '—' : formatCurrency(v));

export function ReconDetail({ id }: { id: string }) {
  const detail = useReconciliation(id);
  const [matchFilter, setMatchFilter] = useState('all');
  const [resolutionFilter, setResolutionFilter] = useState('all');
  const [fixing, setFixing] = useState<SyncAggregatorReconResult | null>(null);
  const [linking, setLinking] = useState(false);

  if (detail.isLoading) {
    return (
      <div className="flex justify-center py-16">
        <Spinner />
      </div>
    );
  }
  if (detail.isError || !detail.data) {
    return (
      <p role="alert" className="py-8 text-center text-destructive">
        {detail.isError ? errorMessage(detail.error) : 'Failed to load reconciliation'}
      </p>
    );
  }
  const { reconciliation: s, results } = detail.data;
  const shown = results.filter(
    (r) => (matchFilter === 'all' || r.matchStatus === matchFilter) && (resolutionFilter === 'all' || r.resolutionStatus === resolutionFilter),
  );
  const counts: [string, number][] = [
    ['Matched', s.matchedCount],
    ['Mismatch', s.mismatchCount],
    ['Missing in POS', s.missingInPosCount],
    ['Missing in Payout', s.missingInPayoutCount],
  ];
  const totals: [string, number][] = [
    ['CSV Payout Total', s.totalPayoutAmount],
    ['POS Total', s.totalPosAmount],
    ['CSV Commission', s.totalCommissionCsv],
    ['Expected Commission', s.totalCommissionExpected],
  ];

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="text-lg font-semibold">
          {platformName(s.platform)} · {s.startDate} – {s.endDate}
        </h3>
        <Button variant="outline" className="h-11" onClick={() => setLinking(true)}>
          {s.settlementRecordId ? 'Relink Settlement' : 'Link to Settlement'}
        </Button>
      </div>
      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        {[...counts.map(([l, v]) => [l, String(v)] as const), ...totals.map(([l, v]) => [l, formatCurrency(v)] as const)].map(([label, value]) => (
          <Card key={label}>
            <CardContent className="p-3">
              <div className="text-xs text-muted-foreground">{label}</div>
              <div className="text-lg font-semibold" data-testid={`recon-card-${label}`}>
                {value}
              </div>
            </CardContent>
          </Card>
        ))}
      </div>
      <div className="flex flex-wrap items-end gap-3">
        <Field id="recon-match-filter" label="Match Status" className="w-48">
          <select id="recon-match-filter" className={selectClass} value={matchFilter} onChange={(e) => setMatchFilter(e.target.value)}>
            {MATCH_FILTERS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
        </Field>
        <Field id="recon-resolution-filter" label="Resolution" className="w-40">
          <select id="recon-resolution-filter" className={selectClass} value={resolutionFilter} onChange={(e) => setResolutionFilter(e.target.value)}>
            {RESOLUTION_FILTERS.map((f) => (
              <option key={f.value} value={f.value}>
                {f.label}
              </option>
            ))}
          </select>
        </Field>
        <span className="ml-auto text-sm text-muted-foreground">
          {shown.length} of {counted(results.length, 'row')}
        </span>
      </div>
      {/* Eight columns in the sheet's width: tighter cells than a full-page table. */}
      <Table className="[&_td]:px-2 [&_th]:px-2">
        <TableHeader>
          <TableRow>
            <TableHead>Order ID</TableHead>
            <TableHead className="text-right">CSV Amt</TableHead>
            <TableHead className="text-right">POS Amt</TableHead>
            <TableHead className="text-right">Comm Delta</TableHead>
            <TableHead className="text-right">Payout Delta</TableHead>
            <TableHead>Status</TableHead>
            <TableHead>Resolution</TableHead>
            <TableHead className="text-right">Actions</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {shown.length === 0 ? (
            <TableRow>
              <TableCell colSpan={8} className="py-6 text-center text-muted-foreground">
                No results match the current filters
              </TableCell>
            </TableRow>
          ) : (
            shown.map((r) => (
              <TableRow key={r.id}>
                <TableCell>{orderLabel(r)}</TableCell>
                <TableCell className="text-right">{money(r.csvOrderAmount)}</TableCell>
                <TableCell className="text-right">{money(r.posOrderAmount)}</TableCell>
                <TableCell className={`text-right ${r.commissionDifference > 0 ? 'text-red-600' : r.commissionDifference < 0 ? 'text-green-600' : ''}`}>
                  {r.commissionDifference !== 0 ? formatCurrency(Math.abs(r.commissionDifference)) : '—'}
                </TableCell>
                <TableCell className={`text-right ${Math.abs(r.payoutDifference) > PAYOUT_MATCH_TOLERANCE ? 'text-amber-600' : ''}`}>
                  {Math.abs(r.payoutDifference) > PAYOUT_MATCH_TOLERANCE ? formatCurrency(Math.abs(r.payoutDifference)) : '—'}
                </TableCell>
                <TableCell>
                  <MatchStatusBadge status={r.matchStatus} />
                </TableCell>
                <TableCell>
                  <ResolutionBadge status={r.resolutionStatus} />
                </TableCell>
                <TableCell className="text-right">
                  {r.matchStatus !== 'matched' && (
                    <Button variant="outline" size="sm" className="h-11" onClick={() => setFixing(r)}>
                      Fix
                    </Button>
                  )}
                </TableCell>
              </TableRow>
            ))
          )}
        </TableBody>
      </Table>
      {fixing && <ResolveDialog result={fixing} onClose={() => setFixing(null)} />}
      {linking && <LinkDialog reconciliationId={s.id} onClose={() => setLinking(false)} />}
    </div>
  );
}

function ResolveDialog({ result, onClose }: { result: SyncAggregatorReconResult; onClose: () => void }) {
  const [status, setStatus] = useState(result.resolutionStatus === 'pending' ? 'resolved' : result.resolutionStatus);
  const [reason, setReason] = useState(result.disputeReason ?? '');
  const [notes, setNotes] = useState(result.resolutionNotes ?? '');
  const update = useUpdateReconResult();
  const save = () =>
    update.mutate(
      {
        resultId: result.id,
        input: {
          resolutionStatus: status,
          disputeReason: status === 'disputed' && reason ? reason : null,
          resolutionNotes: notes ? notes : null,
        },
      },
      {
        onSuccess: () => {
          notify.success('Result updated');
          onClose();
        },
        onError: (e) => notify.error('Failed to update', { description: errorMessage(e) }),
      },
    );
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Resolve / Dispute</DialogTitle>
        </DialogHeader>
        <p className="text-sm">Order ID: {orderLabel(result)}</p>
        <Field id="recon-resolve-status" label="Status">
          <select id="recon-resolve-status" className={selectClass} value={status} onChange={(e) => setStatus(e.target.value)}>
            <option value="resolved">Resolved</option>
            <option value="disputed">Disputed</option>
          </select>
        </Field>
        {status === 'disputed' && (
          <Field id="recon-resolve-reason" label="Dispute Reason">
            <select id="recon-resolve-reason" className={selectClass} value={reason} onChange={(e) => setReason(e.target.value)}>
              <option value="" disabled>
                Select reason...
              </option>
              {DISPUTE_REASONS.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field id="recon-resolve-notes" label="Notes">
          <Textarea id="recon-resolve-notes" rows={3} placeholder="Optional notes about this resolution..." value={notes} onChange={(e) => setNotes(e.target.value)} />
        </Field>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11" disabled={update.isPending} onClick={save}>
            {update.isPending ? 'Saving...' : 'Save'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function LinkDialog({ reconciliationId, onClose }: { reconciliationId: string; onClose: () => void }) {
  const [value, setValue] = useState('');
  const link = useLinkSettlement();
  const trimmed = value.trim();
  const save = () =>
    link.mutate(
      { id: reconciliationId, settlementRecordId: trimmed },
      {
        onSuccess: () => {
          notify.success('Linked to settlement');
          onClose();
        },
        onError: (e) => notify.error('Failed to link', { description: errorMessage(e) }),
      },
    );
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Link to Settlement</DialogTitle>
        </DialogHeader>
        <Field id="recon-settlement-id" label="Settlement Record ID">
          <Input id="recon-settlement-id" className="h-11" placeholder="e.g. 3f2a9c1e-7b4d-4e8a-9c61-2d5f0a7b8e13" value={value} onChange={(e) => setValue(e.target.value)} />
        </Field>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11" disabled={!trimmed || link.isPending} onClick={save}>
            {link.isPending ? 'Linking...' : 'Link'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
