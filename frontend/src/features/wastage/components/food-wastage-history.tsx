// Every food wastage record of a range of days, whatever became of it.
import { Badge } from '@/components/ui/badge';
import { Field } from '@/components/ui/field';
import { Input } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { formatCurrency, formatDate } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { useFoodWastageHistory } from '../hooks';
import { historyFilter, processedBy, statusLabel, type StatusTone } from '../rules';

const TONES: Record<StatusTone, string> = {
  approved: 'border-transparent bg-green-600 text-white',
  pending: 'border-orange-500 bg-transparent text-orange-700 dark:text-orange-300',
  rejected: 'border-transparent bg-red-600 text-white',
  other: 'border-transparent bg-muted text-muted-foreground',
};

export function StatusBadge({ status }: { status: string }) {
  const { text, tone } = statusLabel(status);
  return <Badge className={mergeClasses(TONES[tone], 'hover:bg-inherit')}>{text}</Badge>;
}

const COLUMNS = ['Date', 'Item', 'Category', 'Quantity', 'Value', 'Reason', 'Status', 'Recorded By', 'Processed By'];

export function FoodWastageHistory({ from, to, onRange }: { from: string; to: string; onRange: (range: { from: string; to: string }) => void }) {
  const history = useFoodWastageHistory(historyFilter(from, to));
  const rows = history.data ?? [];
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap gap-3">
        <Field id="food-wastage-from" label="From" className="w-44">
          <Input id="food-wastage-from" type="date" className="h-11" value={from} onChange={(e) => onRange({ from: e.target.value, to })} />
        </Field>
        <Field id="food-wastage-to" label="To" className="w-44">
          <Input id="food-wastage-to" type="date" className="h-11" value={to} onChange={(e) => onRange({ from, to: e.target.value })} />
        </Field>
      </div>
      {history.isPending ? (
        <div className="flex items-center justify-center gap-2 p-8 text-muted-foreground">
          <Spinner className="h-5 w-5" />
          Loading...
        </div>
      ) : rows.length === 0 ? (
        <p className="p-8 text-center text-muted-foreground">No food wastage records found for selected dates</p>
      ) : (
        <div className="overflow-x-auto">
          <Table aria-label="Food wastage history" className="[&_td]:px-2 [&_th]:px-2">
            <TableHeader>
              <TableRow>
                {COLUMNS.map((c) => (
                  <TableHead key={c}>{c}</TableHead>
                ))}
              </TableRow>
            </TableHeader>
            <TableBody>
              {rows.map((r) => (
                <TableRow key={r.id} data-testid="food-wastage-history-row">
                  <TableCell className="whitespace-nowrap">{formatDate(r.createdAt)}</TableCell>
                  <TableCell className="font-semibold">{r.stockItemName}</TableCell>
                  <TableCell>
                    <Badge variant="outline">{r.categoryName}</Badge>
                  </TableCell>
                  <TableCell className="whitespace-nowrap">{`${r.quantity} ${r.unit}`}</TableCell>
                  <TableCell className="tabular-nums">{formatCurrency(r.estimatedValue)}</TableCell>
                  <TableCell className="max-w-[12rem] truncate" title={r.reason}>
                    {r.reason}
                  </TableCell>
                  <TableCell>
                    <StatusBadge status={r.status} />
                  </TableCell>
                  <TableCell>{r.recordedBy}</TableCell>
                  <TableCell>{processedBy(r)}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
      )}
    </div>
  );
}
