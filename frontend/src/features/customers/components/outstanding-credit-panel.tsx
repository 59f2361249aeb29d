// The dashboard's "Outstanding Credit (Khata)": the ten largest balances and the refunds owed.
import { Badge } from '@/components/ui/badge';
import { formatCurrency } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { useOutstandingAccounts } from '../hooks/use-credit';

function sincePayment(days: number | null) {
  if (days === null) return <span className="text-red-600">No payments</span>;
  if (days === 0) return <span className="text-green-600">Paid today</span>;
  const colour = days < 30 ? 'text-green-600' : days < 60 ? 'text-yellow-600' : 'text-red-600';
  return <span className={colour}>{days}d since payment</span>;
}

export function OutstandingCreditPanel() {
  const accounts = useOutstandingAccounts('balance', 10);
  const all = accounts.data ?? [];
  const owing = all.filter((a) => a.creditBalance > 0).slice(0, 10);
  const owed = all.filter((a) => a.creditBalance < 0);
  const total = owing.reduce((sum, a) => sum + a.creditBalance, 0);
  return (
    <section className="w-full max-w-2xl rounded-lg border p-4" data-testid="outstanding-credit-panel">
      <header className="mb-3 flex items-center justify-between">
        <h2 className="font-semibold">Outstanding Credit (Khata)</h2>
        <span className="font-semibold text-orange-600">{formatCurrency(total)}</span>
      </header>
      {all.length === 0 ? (
        <p className="text-sm text-muted-foreground">{accounts.isLoading ? 'Loading...' : 'No outstanding balances'}</p>
      ) : (
        <>
          <ul className="divide-y">
            {owing.map((a) => (
              <li key={a.customerId} className="flex items-center justify-between py-2 text-sm">
                <div>
                  <div className="font-medium">
                    {a.customerName} {!a.isActive && <Badge variant="outline">Inactive</Badge>}
                  </div>
                  <div className="text-xs text-muted-foreground">
                    {a.customerPhone} · {sincePayment(a.daysSinceLastPayment)}
                  </div>
                </div>
                <span className="font-medium text-orange-600">{formatCurrency(a.creditBalance)}</span>
              </li>
            ))}
          </ul>
          {owed.length > 0 && (
            <div className="mt-3 border-t pt-3">
              <div className="flex justify-between text-sm font-medium">
                <span>Refunds Owed</span>
                <span className="text-green-600">{formatCurrency(Math.abs(owed.reduce((s, a) => s + a.creditBalance, 0)))}</span>
              </div>
              <ul>
                {owed.slice(0, 5).map((a) => (
                  <li key={a.customerId} className={mergeClasses('flex justify-between py-1 text-sm')}>
                    <span>{a.customerName}</span>
                    <span className="text-green-600">{formatCurrency(Math.abs(a.creditBalance))}</span>
                  </li>
                ))}
              </ul>
            </div>
          )}
        </>
      )}
    </section>
  );
}
