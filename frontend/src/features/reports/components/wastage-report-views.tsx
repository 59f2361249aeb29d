// The wastage report twice: the Stock tab's short view and the More tab's overview with its
// sources, pending approvals and food categories. Both read the one cached report of the range.
import type { WastageReport } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { reportApi, reportKeys } from '../api';
import { oneDecimal, percentText, reasonSlices, sourceSlices, withSku } from '../inventory-report-rules';
import { PieChart } from './report-charts';
import { CardGrid, DataTable, Loaded, ReportCard, SummaryCard, useInventoryReport } from './report-view-parts';

interface Range {
  startDate: string;
  endDate: string;
}

function useWastageReport({ startDate, endDate }: Range) {
  return useInventoryReport(reportKeys.wastage(startDate, endDate), () => reportApi.getWastageReport(startDate, endDate), { startDate, endDate });
}

function ReasonChart({ report, height, radius }: { report: WastageReport; height: number; radius: number }) {
  return (
    <ReportCard title="Wastage by Reason">
      <PieChart title="Wastage by Reason" slices={reasonSlices(report.byReason)} height={height} outerRadius={radius} formatValue={formatCurrency} />
    </ReportCard>
  );
}

function TopWastedItems({ report }: { report: WastageReport }) {
  return (
    <ReportCard title="Top Wasted Items">
      <DataTable
        label="Top Wasted Items"
        columns={['Item', { head: 'Qty Wasted', numeric: true }, { head: 'Value', numeric: true }, { head: 'Incidents', numeric: true }]}
        rows={report.byItem.map((i) => [withSku(i.stockItemName, i.sku), `${oneDecimal(i.totalQuantity)} ${i.unit}`, formatCurrency(i.totalValue), i.incidentCount])}
        empty="No wastage data"
      />
    </ReportCard>
  );
}

export function WastageView(range: Range) {
  return <Loaded query={useWastageReport(range)} label="Loading wastage report">{(r) => <WastageSummary report={r} />}</Loaded>;
}

function WastageSummary({ report: r }: { report: WastageReport }) {
  return (
    <div className="space-y-4" data-testid="stock-wastage-view">
      <CardGrid columns={3}>
        <SummaryCard title="Total Wastage" value={formatCurrency(r.totalWastageValue)} subtitle="Value lost" />
        <SummaryCard title="Incidents" value={r.incidentCount} subtitle="Wastage events" />
        <SummaryCard title="Avg / Incident" value={formatCurrency(r.averagePerIncident)} subtitle="Per event" />
      </CardGrid>
      {r.byReason.length > 0 && <ReasonChart report={r} height={300} radius={100} />}
      <TopWastedItems report={r} />
    </div>
  );
}

export function WastageOverview(range: Range) {
  return <Loaded query={useWastageReport(range)} label="Loading wastage report">{(r) => <WastageBreakdown report={r} />}</Loaded>;
}

function WastageBreakdown({ report: r }: { report: WastageReport }) {
  return (
    <div className="space-y-4" data-testid="wastage-overview">
      <CardGrid columns={4}>
        <SummaryCard title="Total Wastage" value={formatCurrency(r.totalWastageValue)} subtitle="Combined value" />
        <SummaryCard title="Incidents" value={r.incidentCount} subtitle="Wastage events" />
        <SummaryCard title="Avg / Incident" value={formatCurrency(r.averagePerIncident)} subtitle="Per event" />
        <SummaryCard title="Pending Approvals" value={r.pendingCount} subtitle={r.pendingCount > 0 ? formatCurrency(r.pendingValue) : 'No pending'} />
      </CardGrid>
      <div className="grid gap-4 lg:grid-cols-2">
        {r.bySource.length > 0 && (
          <ReportCard title="Wastage by Source">
            <PieChart title="Wastage by Source" slices={sourceSlices(r.bySource)} height={280} outerRadius={90} formatValue={formatCurrency} />
          </ReportCard>
        )}
        {r.byReason.length > 0 && <ReasonChart report={r} height={280} radius={90} />}
      </div>
      {r.byCategory.length > 0 && (
        <ReportCard title="Food Waste by Category">
          <DataTable
            label="Food Waste by Category"
            columns={['Category', { head: 'Count', numeric: true }, { head: 'Value', numeric: true }, { head: '% of Total', numeric: true }]}
            rows={r.byCategory.map((c) => [c.categoryName, c.count, formatCurrency(c.totalValue), percentText(c.percentage)])}
            empty="No wastage data"
          />
        </ReportCard>
      )}
      <TopWastedItems report={r} />
    </div>
  );
}
