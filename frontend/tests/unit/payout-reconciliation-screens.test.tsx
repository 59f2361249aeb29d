import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { PayoutReconciliationSheet } from '@/features/aggregators/components/payout-reconciliation-sheet';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { AggregatorReconciliation, SyncAggregatorReconResult } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

function session(over: Partial<AggregatorReconciliation>): AggregatorReconciliation {
  return {
    id: 'r1', platform: 'zomato', startDate: '2026-03-01', endDate: '2026-03-31', filename: 'z.csv', totalRows: 6,
    matchedCount: 2, mismatchCount: 2, missingInPosCount: 1, missingInPayoutCount: 0, resolvedCount: 0, disputedCount: 0,
    totalPayoutAmount: 3092, totalPosAmount: 2050.8, totalCommissionCsv: 566.5, totalCommissionExpected: 375, status: 'matched',
    settlementRecordId: null, createdBy: 'u1', createdByName: 'owner', createdAt: '2026-03-14 19:05:07', updatedAt: '2026-03-14 19:05:07',
    ...over,
  };
}

function result(over: Partial<SyncAggregatorReconResult>): SyncAggregatorReconResult {
  return {
    id: 'x', reconciliationId: 'r1', payoutRowId: 'p', orderId: 'o', aggregatorOrderId: 'ao', platformOrderId: 'Z-1',
    matchStatus: 'matched', csvOrderAmount: 500, csvCommission: 50, csvPayout: 450, posOrderAmount: 500.8, posCommission: 50,
    amountDifference: -0.8, commissionDifference: 0, payoutDifference: 0.6, resolutionStatus: 'pending', disputeReason: null,
    resolutionNotes: null, resolvedBy: null, resolvedByName: null, resolvedAt: null, createdAt: '2026-03-14 19:06:00',
    ...over,
  };
}

const sessions = [session({}), session({ id: 'r2', platform: 'swiggy', mismatchCount: 1, missingInPosCount: 0, status: 'imported' }), session({ id: 'r3', mismatchCount: 0, missingInPosCount: 0, status: 'in_review' })];
const results = [
  result({ id: 'a' }),
  result({ id: 'b', platformOrderId: 'Z-3', matchStatus: 'mismatch', commissionDifference: 1.5, payoutDifference: -1.4, resolutionStatus: 'disputed' }),
  result({ id: 'c', platformOrderId: null, orderId: 'o7', matchStatus: 'missing_in_payout', csvOrderAmount: null, payoutRowId: null }),
];

function show() {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  installFakeBridge(async (cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    if (cmd === 'list_aggregator_reconciliations') return sessions;
    if (cmd === 'get_aggregator_reconciliation') return { reconciliation: session({}), results };
    return null;
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const view = (open: boolean) => (
    <QueryClientProvider client={client}>
      <PayoutReconciliationSheet open={open} onClose={() => undefined} />
    </QueryClientProvider>
  );
  const r = render(view(true));
  return { calls, reopen: (open: boolean) => r.rerender(view(open)) };
}

beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('payout reconciliation sheet', () => {
  it('lists sessions with their matched share, issues and status, asking with nulls for no filter', async () => {
    const { calls } = show();
    await screen.findByText('3 issues');
    expect(screen.getByText('1 issue')).toBeTruthy();
    expect(screen.getByText('None')).toBeTruthy();
    expect(screen.getAllByText('2/6')).toHaveLength(3);
    const rows = screen.getAllByRole('row').slice(1);
    ['Matched', 'Imported', 'In Review'].forEach((badge, i) => expect(within(rows[i]).getByText(badge)).toBeTruthy());
    expect(within(rows[1]).getByText('Swiggy')).toBeTruthy();
    expect(calls.find((c) => c.cmd === 'list_aggregator_reconciliations')?.args).toMatchObject({ platform: null, startDate: null, endDate: null });
  });

  it('shows a session\'s results with their deltas, a Fix only where something differs, and filters them', async () => {
    const { reopen } = show();
    fireEvent.click((await screen.findAllByRole('button', { name: 'View details' }))[0]);
    await screen.findByText('Reconciliation Details');
    await screen.findByText('3 of 3 rows');
    const rows = screen.getAllByRole('row').slice(1);
    const matched = within(rows[0]);
    expect(matched.getAllByText('—').length).toBe(2); // no commission delta, a payout delta of 0.6 within tolerance
    expect(matched.queryByRole('button', { name: 'Fix' })).toBeNull();
    const disputed = within(rows[1]);
    expect(disputed.getByText(/1\.40$/).className).toContain('text-amber-600');
    expect(disputed.getByText(/1\.50$/).className).toContain('text-red-600');
    expect(disputed.getByText('Disputed')).toBeTruthy();
    expect(disputed.getByRole('button', { name: 'Fix' })).toBeTruthy();
    expect(within(rows[2]).getByText('o7')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Match Status'), { target: { value: 'missing_in_pos' } });
    await screen.findByText('No results match the current filters');
    expect(screen.getByText('0 of 3 rows')).toBeTruthy();

    // Closed from the detail, it opens again on the history.
    reopen(false);
    await new Promise((r) => setTimeout(r, 350));
    reopen(true);
    await screen.findByText('Aggregator Reconciliation');
  });
});
