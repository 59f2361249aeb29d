// "Credit Settlement (Khata)": a customer's account, payments against it, recent rows,
// and the ways into the statement and the batch settlement.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { ArrowDown, ArrowUp, Printer, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Sheet, SheetContent, SheetTitle } from '@/components/ui/sheet';
import { formatCurrency, formatDate } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useCreditSummary, useCreditTransactions, useRecordCreditPayment } from '../hooks/use-credit';
import { payableAgainst, utilisation } from '../rules';
import { useSettlementStore } from '../stores/settlement-store';
import { BalanceAdjustment } from './balance-adjustment';
import { BatchSettlementSheet } from './batch-settlement-sheet';
import { CreditStatementSheet } from './credit-statement-sheet';
import { CustomerSearchBox } from './customer-search-box';
import { MethodButtons } from './method-buttons';

export interface CreditPrinting {
  printReceipt: (transactionId: string) => Promise<unknown>;
  printStatement: (customerId: string, startDate: string, endDate: string) => Promise<unknown>;
}

const message = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export function CreditSettlementSheet({ open, onOpenChange, creditEnabled, printing }: { open: boolean; onOpenChange: (o: boolean) => void; creditEnabled: boolean; printing: CreditPrinting }) {
  const s = useSettlementStore();
  const [batchOpen, setBatchOpen] = useState(false);
  const [statementOpen, setStatementOpen] = useState(false);
  return (
    <>
      <Sheet open={open} onOpenChange={onOpenChange}>
        <SheetContent className="w-full overflow-y-auto sm:max-w-lg" data-testid="credit-settlement">
          <SheetTitle>Credit Settlement (Khata)</SheetTitle>
          <div className="mt-4 space-y-4">
            {!creditEnabled && (
              <div className="rounded-md border border-yellow-400 bg-yellow-50 p-3 text-sm text-yellow-900 dark:bg-yellow-950 dark:text-yellow-200">
                <p className="font-medium">Credit system is disabled</p>
                <p>New credit charges are blocked. You can still collect payments for existing balances.</p>
              </div>
            )}
            <div className="space-y-2">
              <Label>Select Customer</Label>
              {s.customer ? (
                <div className="flex items-center justify-between rounded-md border p-3">
                  <div>
                    <div className="font-medium">{s.customer.name}</div>
                    <div className="text-sm text-muted-foreground">{s.customer.phone}</div>
                  </div>
                  <Button variant="ghost" size="icon" aria-label="Remove customer" onClick={() => s.pick(null)}>
                    <X className="h-4 w-4" />
                  </Button>
                </div>
              ) : (
                <CustomerSearchBox onPick={(c) => s.pick({ id: c.id, name: c.name, phone: c.phone })} />
              )}
            </div>
            {!s.customer ? (
              <Button variant="outline" size="lg" className="w-full" onClick={() => setBatchOpen(true)}>
                Batch Settle All Accounts
              </Button>
            ) : (
              <Account customerId={s.customer.id} printing={printing} onStatement={() => setStatementOpen(true)} />
            )}
          </div>
        </SheetContent>
      </Sheet>
      <BatchSettlementSheet open={batchOpen} onOpenChange={setBatchOpen} />
      {s.customer && <CreditStatementSheet key={s.customer.id} open={statementOpen} onOpenChange={setStatementOpen} customer={s.customer} printStatement={printing.printStatement} />}
    </>
  );
}

function Account({ customerId, printing, onStatement }: { customerId: string; printing: CreditPrinting; onStatement: () => void }) {
  const summary = useCreditSummary(customerId);
  const s = useSettlementStore();
  const pay = useRecordCreditPayment();
  if (summary.isLoading || !summary.data) return <p className="text-muted-foreground">{summary.isError ? message(summary.error) : 'Loading account...'}</p>;
  const a = summary.data;
  const balance = a.creditBalance;
  const share = utilisation(balance, a.creditLimit);
  const amount = Number.parseFloat(s.amount);
  const canPay = payableAgainst(amount, balance);

  const print = (id: string) =>
    printing.printReceipt(id).catch(() =>
      notify.warning('Receipt print failed', {
        description: 'Payment was recorded. Tap to retry print.',
        duration: 8_000,
        action: { label: 'Retry Print', onClick: () => void printing.printReceipt(id).catch(() => notify.error('Print failed again. Check printer connection.')) },
      }),
    );
  const submit = () => {
    if (!canPay) return;
    const reference = s.method === 'cash' ? '' : s.reference.trim();
    pay.mutate(
      { customerId, amount, paymentMethod: s.method, ...(reference ? { referenceNumber: reference } : {}) },
      {
        onSuccess: (tx) => {
          notify.success(`Payment of ${formatCurrency(amount)} recorded successfully`);
          s.set({ amount: '', reference: '', lastReceiptId: tx.id });
          void print(tx.id);
        },
        onError: (e) => notify.error(message(e) || 'Failed to record payment'),
      },
    );
  };

  return (
    <div className="space-y-4">
      <div className="rounded-md border p-3" data-testid="credit-account">
        <div className="font-medium">{a.customerName}</div>
        <div className="text-sm text-muted-foreground">{a.customerPhone}</div>
        <div className="mt-3 grid grid-cols-3 gap-2 text-sm">
          <div>
            <div className="text-muted-foreground">{balance < 0 ? 'Refund Owed' : 'Outstanding'}</div>
            <div className={mergeClasses('font-semibold', balance < 0 ? 'text-green-600' : 'text-orange-600')}>{formatCurrency(Math.abs(balance))}</div>
          </div>
          <div>
            <div className="text-muted-foreground">Credit Limit</div>
            <div className="font-semibold">{formatCurrency(a.creditLimit)}</div>
          </div>
          <div>
            <div className="text-muted-foreground">{a.availableCredit < 0 ? 'Over Limit By' : 'Available'}</div>
            <div className={mergeClasses('font-semibold', a.availableCredit < 0 ? 'text-red-600' : 'text-green-600')}>{formatCurrency(Math.abs(a.availableCredit))}</div>
          </div>
        </div>
        {share && (
          <div className="mt-3">
            <div className="h-2 w-full overflow-hidden rounded bg-muted">
              <div
                className={mergeClasses('h-full', share.band === 'red' ? 'bg-red-500' : share.band === 'yellow' ? 'bg-yellow-500' : 'bg-green-500')}
                style={{ width: `${share.percent}%` }}
                data-band={share.band}
                data-testid="credit-utilisation-bar"
              />
            </div>
            <p className="mt-1 text-xs text-muted-foreground">
              {Math.round(share.percent)}% utilized{share.percent >= 100 ? ' — over limit' : ''}
            </p>
          </div>
        )}
      </div>
      {balance < 0 && (
        <div className="rounded-md border border-green-400 bg-green-50 p-3 text-sm text-green-900 dark:bg-green-950 dark:text-green-200">
          <p className="font-medium">Credit Due to Customer</p>
          <p>
            This customer is owed {formatCurrency(Math.abs(balance))}. Use Balance Adjustment to settle.
          </p>
        </div>
      )}
      {balance > 0 && (
        <div className="space-y-3 rounded-md border p-3">
          <div className="font-medium">Record Payment</div>
          <div className="space-y-1">
            <Label htmlFor="settle-amount">Amount</Label>
            <div className="flex gap-2">
              <Input id="settle-amount" type="number" step={0.01} placeholder={balance.toFixed(2)} value={s.amount} onChange={(e) => s.set({ amount: e.target.value })} />
              <Button type="button" variant="outline" onClick={() => s.set({ amount: balance.toFixed(2) })}>
                Full
              </Button>
            </div>
          </div>
          <div className="space-y-1">
            <Label>Payment Method</Label>
            <MethodButtons value={s.method} onChange={(m) => s.set({ method: m })} />
          </div>
          {s.method !== 'cash' && (
            <div className="space-y-1">
              <Label htmlFor="settle-reference">Reference Number</Label>
              <Input id="settle-reference" placeholder="Transaction ID (optional)" value={s.reference} onChange={(e) => s.set({ reference: e.target.value })} />
            </div>
          )}
          <Button size="lg" className="w-full" disabled={!canPay || pay.isPending} onClick={submit}>
            {pay.isPending ? 'Processing...' : `Record Payment - ${formatCurrency(Number.isFinite(amount) ? amount : 0)}`}
          </Button>
        </div>
      )}
      {s.lastReceiptId && (
        <Button
          variant="outline"
          className="w-full"
          onClick={() =>
            printing
              .printReceipt(s.lastReceiptId as string)
              .then(() => notify.success('Receipt printed'))
              .catch(() => notify.error('Print failed. Check printer connection.'))
          }
        >
          <Printer className="mr-2 h-4 w-4" />
          Re-print Last Receipt
        </Button>
      )}
      <Button variant="outline" className="w-full" onClick={onStatement}>
        View Statement
      </Button>
      <BalanceAdjustment key={customerId} customerId={customerId} balance={balance} />
      <RecentTransactions customerId={customerId} />
    </div>
  );
}

const FILTERS = [
  { label: 'All', type: null },
  { label: 'Charges', type: 'charge' },
  { label: 'Payments', type: 'payment' },
] as const;

function RecentTransactions({ customerId }: { customerId: string }) {
  const rows = useCreditTransactions(customerId);
  const [type, setType] = useState<string | null>(null);
  const [date, setDate] = useState('');
  const all = rows.data ?? [];
  const shown = all.filter((t) => (type === null || t.transactionType === type) && (date === '' || t.createdAt.startsWith(date))).slice(0, 20);
  return (
    <div className="space-y-2">
      <div className="font-medium">Recent Transactions</div>
      <div className="flex flex-wrap items-center gap-2">
        {FILTERS.map((f) => (
          <Button key={f.label} size="sm" variant={type === f.type ? 'default' : 'outline'} onClick={() => setType(f.type)}>
            {f.label}
          </Button>
        ))}
        <Input type="date" aria-label="Filter by date" className="h-9 w-36" value={date} onChange={(e) => setDate(e.target.value)} />
        <Button size="sm" variant="ghost" onClick={() => setDate('')}>
          Clear
        </Button>
      </div>
      {all.length === 0 ? (
        <p className="text-sm text-muted-foreground">No transactions yet</p>
      ) : (
        <ul className="divide-y rounded-md border" data-testid="credit-transactions">
          {shown.map((t) => (
            <li key={t.id} className="flex items-center justify-between p-2 text-sm">
              <div className="flex items-center gap-2">
                {t.amount > 0 ? <ArrowUp className="h-4 w-4 text-red-600" /> : <ArrowDown className="h-4 w-4 text-green-600" />}
                <div>
                  <div className="font-medium capitalize">{t.transactionType}</div>
                  <div className="text-xs text-muted-foreground">
                    {t.orderNumber ? `Order ${t.orderNumber}` : t.paymentMethod ? `via ${t.paymentMethod}` : ''} - {formatDate(t.createdAt)}
                  </div>
                </div>
              </div>
              <span className={t.amount > 0 ? 'text-red-600' : 'text-green-600'}>
                {t.amount > 0 ? '+' : ''}
                {formatCurrency(Math.abs(t.amount))}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
