import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CreditReportPanel } from '@/features/customers/components/credit-report-panel';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { CreditReport } from '@/lib/bindings';
import { installFakeBridge, removeBridge } from './fake-bridge';

const report: CreditReport = {
  startDate: '2025-03-01',
  endDate: '2025-03-31',
  totalCreditSales: 5400,
  totalCreditPayments: 1200,
  netOutstandingMovement: -300,
  currentTotalOutstanding: 4200,
  totalCreditCustomers: 1,
  agingBuckets: [{ label: '30-60 days', count: 2, totalAmount: 900 }],
  topDebtors: [
    { customerId: 'c1', customerName: 'Meera Shah', customerPhone: '9833344455', creditBalance: 1200, creditLimit: 1000, lastChargeAt: null, lastPaymentAt: null, daysSinceLastPayment: 75, isActive: false },
    { customerId: 'c2', customerName: 'Farah Ali', customerPhone: '9866677788', creditBalance: -120, creditLimit: 5000, lastChargeAt: null, lastPaymentAt: null, daysSinceLastPayment: null, isActive: true },
  ],
};

function show(answer: (cmd: string) => unknown) {
  installFakeBridge(async (cmd) => answer(cmd));
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <CreditReportPanel startDate="2025-03-01" endDate="2025-03-31" />
    </QueryClientProvider>,
  );
}

beforeEach(() => useAuthStore.setState({ token: 'a'.repeat(64), expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
afterEach(() => {
  cleanup();
  removeBridge();
});

describe('credit report tab', () => {
  it('shows the tiles, the ageing and the debtors', async () => {
    show((cmd) => (cmd === 'get_credit_report' ? report : null));
    await screen.findByText('Credit Sales');
    for (const text of ['charged to accounts', 'collected from customers', 'outstanding decreased', '1 customer', 'Aging Analysis', '30-60 days', 'Top Debtors', 'Inactive', '75d', '-'])
      expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText(/^Refund /).textContent).toMatch(/Refund .*120\.00/);
    expect(screen.getByText('75d').className).toContain('text-red-600');
  });

  it('says when there is no credit activity, and when loading failed', async () => {
    show(() => ({ ...report, totalCreditCustomers: 0, topDebtors: [], agingBuckets: [] }));
    await screen.findByText('No credit activity found');
    cleanup();
    removeBridge();
    show(() => {
      throw new Error('database is locked');
    });
    await screen.findByText('Failed to load report: database is locked');
  });
});
