// The Stock tab's full inventory: on one screen what the full inventory file holds for the
// range, the movements, wastage and food cost summaries with the stock alerts below them.
import { formatCurrency } from '@/lib/format';
import { reportApi, reportKeys } from '../api';
import { codeLabel } from '@/lib/stock-text';
import { percentText, signedPercent } from '../inventory-report-rules';
import { ExpiryCard, LowStockCard, MovementSummaryCards } from './inventory-stock-views';
import { CardGrid, DataTable, ReportCard, SummaryCard, useInventoryReport, ViewError, ViewSpinner } from './report-view-parts';

interface Range {
  startDate: string;
  endDate: string;
}

export function FullInventoryView({ startDate, endDate }: Range) {
  const dates = { startDate, endDate };
  const movements = useInventoryReport(reportKeys.stockMovements(startDate, endDate), () => reportApi.getStockMovementReport(startDate, endDate), dates);
  const wastage = useInventoryReport(reportKeys.wastage(startDate, endDate), () => reportApi.getWastageReport(startDate, endDate), dates);
  const foodCost = useInventoryReport(reportKeys.foodCost(startDate, endDate), () => reportApi.getFoodCostReport(startDate, endDate), dates);
  if (movements.isLoading || wastage.isLoading || foodCost.isLoading) return <ViewSpinner label="Loading inventory report" />;
  const m = movements.data?.summary;
  const w = wastage.data;
  const f = foodCost.data;
  return (
    <div className="space-y-4" data-testid="full-inventory-view">
      <ReportCard title="Stock Movements">
        {movements.isError ? (
          <ViewError error={movements.error} />
        ) : m ? (
          <MovementSummaryCards report={movements.data!} wastageTitle="Wastage" />
        ) : null}
      </ReportCard>
      <ReportCard title="Wastage Summary">
        {wastage.isError ? (
          <ViewError error={wastage.error} />
        ) : w ? (
          <div className="space-y-3">
            <CardGrid columns={3}>
              <SummaryCard title="Total Wastage Value" value={formatCurrency(w.totalWastageValue)} />
              <SummaryCard title="Incident Count" value={w.incidentCount} />
              <SummaryCard title="Average per Incident" value={formatCurrency(w.averagePerIncident)} />
            </CardGrid>
            <DataTable
              label="Wastage by Reason"
              columns={['Reason', { head: 'Count', numeric: true }, { head: 'Value', numeric: true }, { head: '% of Total', numeric: true }]}
              rows={w.byReason.map((r) => [codeLabel(r.reason), r.count, formatCurrency(r.totalValue), percentText(r.percentage)])}
              empty="No wastage data"
            />
          </div>
        ) : null}
      </ReportCard>
      <ReportCard title="Food Cost Analysis">
        {foodCost.isError ? (
          <ViewError error={foodCost.error} />
        ) : f ? (
          <div className="space-y-3">
            <CardGrid columns={5}>
              <SummaryCard title="Food Cost %" value={percentText(f.overallFoodCostPercent)} />
              <SummaryCard title="Target %" value={percentText(f.targetPercentage)} />
              <SummaryCard title="Variance" value={signedPercent(f.variance)} />
              <SummaryCard title="Total Revenue" value={formatCurrency(f.totalRevenue)} />
              <SummaryCard title="Total Food Cost" value={formatCurrency(f.totalFoodCost)} />
            </CardGrid>
            <DataTable
              label="Food Cost by Category"
              columns={['Category', { head: 'Sales', numeric: true }, { head: 'Food Cost', numeric: true }, { head: 'Cost %', numeric: true }, { head: 'Margin %', numeric: true }]}
              rows={f.byCategory.map((c) => [c.categoryName, formatCurrency(c.sales), formatCurrency(c.foodCost), percentText(c.costPercent), percentText(c.marginPercent)])}
              empty="No food cost data"
            />
          </div>
        ) : null}
      </ReportCard>
      <LowStockCard />
      <ExpiryCard />
    </div>
  );
}
