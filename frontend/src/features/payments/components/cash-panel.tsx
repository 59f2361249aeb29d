// One day's drawer on the Reports screen: what customers paid and got back in cash, the cash
// in and out entries (deletable on the calendar day itself), and the declaration.
import { useQuery } from '@tanstack/react-query';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { Trash2 } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { reportApi } from '@/lib/report-api';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatCurrency, formatDate, localDateKey } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { cashKeys, useCashEntries, useDeleteCashEntry } from '../hooks/cash-shift-queries';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');

function Figure({ title, subtitle, value }: { title: string; subtitle: string; value: number }) {
  return (
    <Card>
      <CardContent className="space-y-1 p-4">
        <div className="text-sm font-medium">{title}</div>
        <div className="text-2xl font-semibold">{formatCurrency(value)}</div>
        <div className="text-xs text-muted-foreground">{subtitle}</div>
      </CardContent>
    </Card>
  );
}

export function CashPanel({ startDate, endDate }: { startDate: string; endDate: string }) {
  const date = startDate;
  const token = useAuthStore((s) => s.token);
  const summary = useQuery({ queryKey: cashKeys.summary(date), queryFn: () => reportApi.getCashSummary(date), staleTime: 30_000, enabled: Boolean(token && date), retry: false });
  const declaration = useQuery({ queryKey: cashKeys.declaration(date), queryFn: () => reportApi.getCashDeclaration(date), staleTime: 30_000, enabled: Boolean(token && date), retry: false });
  const entries = useCashEntries(date);
  const remove = useDeleteCashEntry();
  // The calendar date, not the business date: an entry is deletable only on the day it was made.
  const deletable = date === localDateKey();

  if (summary.isLoading || declaration.isLoading || entries.isLoading) return <Spinner className="h-6 w-6" />;

  const list = entries.data ?? [];
  const cashIn = list.filter((e) => e.entryType === 'cash_in').reduce((t, e) => t + e.amount, 0);
  const cashOut = list.filter((e) => e.entryType === 'cash_out').reduce((t, e) => t + e.amount, 0);
  const s = summary.data;
  const d = declaration.data;

  const del = async (id: string) => {
    try {
      await remove.mutateAsync(id);
      notify.success('Cash entry deleted.');
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to delete entry.');
    }
  };

  return (
    <div className="space-y-4" data-testid="cash-panel">
      {startDate !== endDate && (
        <p className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900">
          <strong>Note:</strong> Multi-day cash reports will be available with the extended API. Currently showing data for {formatDate(`${date}T00:00:00`)} only.
        </p>
      )}
      {s ? (
        <div className="grid grid-cols-3 gap-3" data-testid="cash-figures">
          <Figure title="Opening Cash" subtitle="Float of the day's first shift" value={s.openingCash} />
          <Figure title="Cash Received" subtitle="From customers" value={s.totalCashReceived} />
          <Figure title="Change Given" subtitle="Returned to customers" value={s.totalChangeGiven} />
          {s.cashRefunds > 0 && <Figure title="Cash Refunds" subtitle="Refunded to customers" value={s.cashRefunds} />}
          {/* The sales' cash alone; the drawer holds the float and the cash in and out besides. */}
          <Figure title="Net Cash Sales" subtitle="Received less change and refunds" value={s.netCash} />
          {/* The Z's expected cash: the one figure of this drawer on every screen and slip. */}
          {/* Cash taken before the first shift opened is in its float already, and counts once. */}
          {Boolean(s.cashBeforeFirstShift) && (
            <Figure title="Before First Shift" subtitle="Taken before its opening count, which holds it" value={s.cashBeforeFirstShift} />
          )}
          <Figure
            title="Expected in Drawer"
            subtitle={s.cashBeforeFirstShift ? 'Float + net cash sales + cash in - cash out - before first shift' : 'Float + net cash sales + cash in - cash out'}
            value={s.expectedCash}
          />
        </div>
      ) : (
        <p className="text-muted-foreground">No cash data available for this date</p>
      )}
      <Card>
        <CardHeader>
          <CardTitle className="text-lg">Cash Movements</CardTitle>
        </CardHeader>
        <CardContent className="space-y-2">
          {list.length === 0 ? (
            <p className="text-sm text-muted-foreground">No cash in/out entries for this date</p>
          ) : (
            <>
              {list.map((e) => {
                const incoming = e.entryType === 'cash_in';
                return (
                  <div key={e.id} className="flex items-center gap-3 rounded-md border p-2" data-testid="cash-entry">
                    <span className={mergeClasses('rounded px-2 py-0.5 text-xs font-bold text-white', incoming ? 'bg-green-600' : 'bg-red-600')}>{incoming ? 'IN' : 'OUT'}</span>
                    <span className="min-w-0 flex-1">
                      <span className="block font-medium">{e.reason}</span>
                      <span className="block text-xs text-muted-foreground">
                        {e.createdAt.slice(11, 16)} by {e.userName}
                        {e.notes ? ` — ${e.notes}` : ''}
                      </span>
                    </span>
                    <span className={mergeClasses('font-semibold', incoming ? 'text-green-600' : 'text-red-600')}>
                      {incoming ? '+' : '-'}
                      {formatCurrency(e.amount)}
                    </span>
                    {deletable && (
                      <button type="button" aria-label={`Delete ${e.reason}`} disabled={remove.isPending} onClick={() => void del(e.id)} className="flex h-11 w-11 items-center justify-center rounded-md text-destructive hover:bg-muted disabled:opacity-50">
                        <Trash2 className="h-4 w-4" />
                      </button>
                    )}
                  </div>
                );
              })}
              <div className="flex flex-wrap justify-end gap-4 border-t pt-2 text-sm font-semibold" data-testid="cash-totals">
                <span className="mr-auto">Totals</span>
                {cashIn > 0 && <span className="text-green-600">+{formatCurrency(cashIn)}</span>}
                {cashOut > 0 && <span className="text-red-600">-{formatCurrency(cashOut)}</span>}
                <span>Net: {formatCurrency(cashIn - cashOut)}</span>
              </div>
            </>
          )}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle className="text-lg">Cash Declaration</CardTitle>
        </CardHeader>
        <CardContent>
          {d ? (
            <div className="grid grid-cols-3 gap-3 text-sm">
              <div className="rounded-md border p-3">
                Expected <div className="font-semibold">{formatCurrency(d.expectedCash)}</div>
              </div>
              <div className="rounded-md border p-3">
                Declared <div className="font-semibold">{formatCurrency(d.declaredTotal)}</div>
              </div>
              <div className={mergeClasses('rounded-md border p-3', d.variance < 0 ? 'bg-red-50 text-red-700' : d.variance > 0 ? 'bg-yellow-50 text-yellow-800' : 'bg-green-50 text-green-700')}>
                Variance
                <div className="font-semibold">
                  {d.variance >= 0 ? '+' : ''}
                  {formatCurrency(d.variance)}
                </div>
              </div>
              {d.notes && <div className="col-span-3 rounded-md border p-3">Notes: {d.notes}</div>}
            </div>
          ) : (
            <div className="text-sm text-muted-foreground">
              <p>No cash declaration for this date</p>
              <p>Use Day End to record cash declaration</p>
            </div>
          )}
        </CardContent>
      </Card>
    </div>
  );
}
