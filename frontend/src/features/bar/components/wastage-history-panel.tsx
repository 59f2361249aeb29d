// The bar's and the kitchen's wastage of a period side by side, latest first.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { formatCurrency, localDateKey } from '@/lib/format';
import { useFoodWastageHistory, useWastageHistory } from '../hooks';
import { daysBefore, historyRows, statusLabel, type HistorySource } from '../rules';
import { HeadRow, shownTime, sizedField } from './bar-parts';

const SOURCES: { id: HistorySource; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'bar', label: 'Bar' },
  { id: 'food', label: 'Food' },
];

export function WastageHistoryPanel() {
  const [from, setFrom] = useState(() => localDateKey(daysBefore(new Date(), 7)));
  const [to, setTo] = useState(() => localDateKey());
  const [source, setSource] = useState<HistorySource>('all');
  const bar = useWastageHistory({ dateFrom: from, dateTo: to, limit: 200 });
  const food = useFoodWastageHistory(from, to);
  const loading = (bar.isPending && bar.fetchStatus !== 'idle') || (food.isPending && food.fetchStatus !== 'idle');
  const rows = historyRows(bar.data ?? [], food.data ?? [], source);

  return (
    <Card>
      <CardHeader className="p-4">
        <CardTitle className="text-lg">Wastage History</CardTitle>
        <div className="flex flex-wrap items-end gap-2">
          <label className="text-sm">
            From
            <input type="date" className={sizedField('w-40')} value={from} onChange={(e) => e.target.value && setFrom(e.target.value)} />
          </label>
          <label className="text-sm">
            To
            <input type="date" className={sizedField('w-40')} value={to} onChange={(e) => e.target.value && setTo(e.target.value)} />
          </label>
          <div role="group" aria-label="Source" className="flex gap-1">
            {SOURCES.map((s) => (
              <Button key={s.id} variant={source === s.id ? 'default' : 'outline'} className="h-11" aria-pressed={source === s.id} onClick={() => setSource(s.id)}>
                {s.label}
              </Button>
            ))}
          </div>
        </div>
      </CardHeader>
      <CardContent className="p-4 pt-0">
        {loading ? (
          <p className="py-6 text-center text-muted-foreground">Loading...</p>
        ) : rows.length === 0 ? (
          <p className="py-6 text-center text-muted-foreground">No wastage records found for the selected period.</p>
        ) : (
          <div className="max-h-[28rem] overflow-auto">
            <table className="w-full text-sm" aria-label="Wastage history">
              <HeadRow sticky columns={['Date/Time', 'Item', 'Source', 'Type', 'Quantity', 'Value', 'Reason', 'Status']} />
              <tbody>
                {rows.map((r) => (
                  <tr key={r.key} className="border-b" data-testid="wastage-history-row">
                    <td className="py-2">{shownTime(r.createdAt)}</td>
                    <td>{r.item}</td>
                    <td>{r.source}</td>
                    <td>{r.type}</td>
                    <td>{r.quantity}</td>
                    <td className="tabular-nums">{formatCurrency(r.value)}</td>
                    <td className="max-w-[12rem] truncate" title={r.reason}>
                      {r.reason}
                    </td>
                    <td>{statusLabel(r.status)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </CardContent>
    </Card>
  );
}
