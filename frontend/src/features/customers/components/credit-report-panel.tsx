// The reports dialog's "Credit" tab for the dialog's date range: sales and payments on
// account, the movement, what is outstanding now, ageing and the top debtors.
import { Badge } from '@/components/ui/badge';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { counted, formatCurrency } from '@/lib/format';
import { useCreditReport } from '../hooks/use-credit';

/** The preview window's title for this tab's thermal print. */
export const CREDIT_REPORT_PREVIEW_TITLE = 'Credit Report - Thermal Print Preview';

function Tile({ label, value, note }: { label: string; value: string; note: string }) {
  return (
    <div className="rounded-md border p-3">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="text-lg font-semibold">{value}</div>
      <div className="text-xs text-muted-foreground">{note}</div>
    </div>
  );
}

function daysColour(days: number) {
  return days > 60 ? 'text-red-600' : days > 30 ? 'text-yellow-600' : undefined;
}

export function CreditReportPanel({ startDate, endDate }: { startDate: string; endDate: string }) {
  const report = useCreditReport(startDate, endDate);
  if (report.isError) return <p className="text-red-600">Failed to load report: {report.error instanceof Error ? report.error.message : String(report.error)}</p>;
  if (report.isLoading || !report.data) return <p className="text-muted-foreground">Loading credit report...</p>;
  const r = report.data;
  if (r.totalCreditCustomers === 0) return <p className="text-muted-foreground">No credit activity found</p>;
  return (
    <div className="space-y-4" data-testid="credit-report">
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
        <Tile label="Credit Sales" value={formatCurrency(r.totalCreditSales)} note="charged to accounts" />
        <Tile label="Credit Payments" value={formatCurrency(r.totalCreditPayments)} note="collected from customers" />
        <Tile label="Net Movement" value={formatCurrency(r.netOutstandingMovement)} note={r.netOutstandingMovement > 0 ? 'outstanding increased' : 'outstanding decreased'} />
        <Tile
          label="Total Outstanding"
          value={formatCurrency(r.currentTotalOutstanding)}
          note={counted(r.totalCreditCustomers, 'customer')}
        />
      </div>
      {r.agingBuckets.length > 0 && (
        <div>
          <h3 className="mb-2 font-medium">Aging Analysis</h3>
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>Period</TableHead>
                <TableHead>Customers</TableHead>
                <TableHead>Amount</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {r.agingBuckets.map((b) => (
                <TableRow key={b.label}>
                  <TableCell>{b.label}</TableCell>
                  <TableCell>{b.count}</TableCell>
                  <TableCell>{formatCurrency(b.totalAmount)}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
      )}
      {r.topDebtors.length > 0 && (
        <div>
          <h3 className="mb-2 font-medium">Top Debtors</h3>
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>Customer</TableHead>
                <TableHead>Outstanding</TableHead>
                <TableHead>Limit</TableHead>
                <TableHead>Days Since Payment</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {r.topDebtors.map((d) => (
                <TableRow key={d.customerId}>
                  <TableCell>
                    <div className="font-medium">
                      {d.customerName} {!d.isActive && <Badge variant="outline">Inactive</Badge>}
                    </div>
                    <div className="text-xs text-muted-foreground">{d.customerPhone}</div>
                  </TableCell>
                  <TableCell>
                    {d.creditBalance < 0 ? <span className="text-green-600">Refund {formatCurrency(Math.abs(d.creditBalance))}</span> : <span className="text-orange-600">{formatCurrency(d.creditBalance)}</span>}
                  </TableCell>
                  <TableCell>{formatCurrency(d.creditLimit)}</TableCell>
                  <TableCell>{d.daysSinceLastPayment === null ? '-' : <span className={daysColour(d.daysSinceLastPayment)}>{d.daysSinceLastPayment}d</span>}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </div>
      )}
    </div>
  );
}
