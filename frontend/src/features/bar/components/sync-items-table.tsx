// The items one transfer booked, as the panel's history and the report open them.
import { Table, TableBody, TableCell, TableFooter, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { formatCurrency } from '@/lib/format';
import { useSyncLogItems } from '../bar-sync-queries';

const HEADERS = {
  panel: ['Stock Item', 'Synced Item', 'Size', 'Qty', 'Cost', 'Total'],
  report: ['Stock Item', 'Synced Item', 'Size', 'Quantity', 'Unit Cost', 'Total Value'],
} as const;

export function SyncItemsTable({ phpTransferId, headers }: { phpTransferId: number; headers: keyof typeof HEADERS }) {
  const items = useSyncLogItems(phpTransferId);
  if (items.isLoading) return <p className="p-3 text-sm text-muted-foreground">Loading items...</p>;
  const rows = items.data ?? [];
  if (rows.length === 0) return <p className="p-3 text-sm text-muted-foreground">No items found for this transfer</p>;
  const totalQty = rows.reduce((sum, r) => sum + r.quantity, 0);
  const totalValue = rows.reduce((sum, r) => sum + r.totalValue, 0);
  return (
    <div className="p-3">
      <p className="mb-2 text-sm font-medium">{`Synced Items (${rows.length})`}</p>
      <Table>
        <TableHeader>
          <TableRow>
            {HEADERS[headers].map((h) => (
              <TableHead key={h}>{h}</TableHead>
            ))}
          </TableRow>
        </TableHeader>
        <TableBody>
          {rows.map((r, i) => (
            <TableRow key={`${r.id}-${i}`}>
              <TableCell>{r.stockItemName}</TableCell>
              <TableCell>{r.phpItemName ?? '-'}</TableCell>
              <TableCell>{r.itemSizeMl ? `${r.itemSizeMl}ml` : '-'}</TableCell>
              <TableCell>{`${r.quantity} ${r.unit}`}</TableCell>
              <TableCell>{formatCurrency(r.unitCost)}</TableCell>
              <TableCell>{formatCurrency(r.totalValue)}</TableCell>
            </TableRow>
          ))}
        </TableBody>
        <TableFooter>
          <TableRow>
            <TableCell colSpan={3}>Total</TableCell>
            <TableCell>{totalQty}</TableCell>
            <TableCell />
            <TableCell>{formatCurrency(totalValue)}</TableCell>
          </TableRow>
        </TableFooter>
      </Table>
    </div>
  );
}
