// The food cost view: the range's cost against its target (typed here or the restaurant's),
// by day, category and item, the items sold without a recipe, and the category drill-down.
import { Fragment, useState } from 'react';
import { ChevronDown, ChevronRight } from '@/components/ui/icons';
import { formatCurrency } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';
import { reportApi, reportKeys } from '../api';
import { FOOD_COST_MODES, type FoodCostChoice, type FoodCostMode } from '../report-kinds';
import { costTone, drillTone, onTimeTone, percentText, signedPercent, targetFrom, TONE_CLASS, trendPoints } from '../inventory-report-rules';
import { TrendChart } from './report-charts';
import { CardGrid, DataTable, ReportCard, SummaryCard, useInventoryReport, ViewError, ViewSpinner } from './report-view-parts';

interface Range {
  startDate: string;
  endDate: string;
}

interface FoodCostViewProps extends Range {
  choice: FoodCostChoice;
  onChoice: (choice: FoodCostChoice) => void;
}

const Tinted = ({ className, text }: { className: string; text: string }) => <span className={className}>{text}</span>;

/** The target and cost mode are the Reports panel's, so the saved file is costed as shown. */
export function FoodCostView({ startDate, endDate, choice, onChoice }: FoodCostViewProps) {
  const { targetText, costMode } = choice;
  const target = targetFrom(targetText);
  // The box's own limits do not stop typing: a target out of range is said so and not sent.
  const targetInvalid = targetText.trim() !== '' && target === undefined;
  const report = useInventoryReport(
    reportKeys.foodCost(startDate, endDate, target, costMode),
    () => reportApi.getFoodCostReport(startDate, endDate, target, costMode),
    { startDate, endDate },
  );
  const r = report.data;
  const tone = (cost: number) => TONE_CLASS[costTone(cost, r?.targetPercentage ?? 0)];

  return (
    <div className="space-y-4" data-testid="food-cost-view">
      <div className="flex flex-wrap items-center gap-4 text-sm">
        <label className="flex items-center gap-2">
          Target %:
          <input
            type="number"
            min={0}
            max={100}
            step={0.5}
            inputMode="decimal"
            aria-label="Target %"
            className="h-11 w-28 rounded-md border bg-background px-2"
            // Shown only while the box is empty, when the report holds the restaurant's own target.
            placeholder={r ? `${r.targetPercentage}%` : ''}
            value={targetText}
            aria-invalid={targetInvalid}
            onChange={(e) => onChoice({ ...choice, targetText: e.target.value })}
          />
        </label>
        {targetInvalid && (
          <span className="text-red-600" role="alert">
            Target must be between 0 and 100
          </span>
        )}
        <label className="flex items-center gap-2">
          Cost Mode:
          <select aria-label="Cost Mode" className="h-11 rounded-md border bg-background px-2" value={costMode} onChange={(e) => onChoice({ ...choice, costMode: e.target.value as FoodCostMode })}>
            {FOOD_COST_MODES.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      {report.isLoading ? (
        <ViewSpinner label="Loading food cost report" />
      ) : report.isError ? (
        <ViewError error={report.error} />
      ) : r ? (
        <>
          <CardGrid columns={4}>
            <SummaryCard title="Food Cost %" value={percentText(r.overallFoodCostPercent)} subtitle="Actual" />
            <SummaryCard title="Target %" value={percentText(r.targetPercentage)} subtitle="Goal" />
            <SummaryCard title="Variance" value={signedPercent(r.variance)} subtitle={r.variance > 0 ? 'Over target' : 'Under target'} />
            <SummaryCard title="Total Food Cost" value={formatCurrency(r.totalFoodCost)} subtitle={`Revenue: ${formatCurrency(r.totalRevenue)}`} />
          </CardGrid>
          {r.trend.length > 0 && (
            <ReportCard title="Daily Food Cost Trend">
              <TrendChart title="Daily Food Cost Trend" points={trendPoints(r.trend, r.targetPercentage)} height={300} />
            </ReportCard>
          )}
          <ReportCard title="Cost by Category">
            <DataTable
              label="Cost by Category"
              columns={['Category', { head: 'Sales', numeric: true }, { head: 'Food Cost', numeric: true }, { head: 'Cost %', numeric: true }, { head: 'Margin %', numeric: true }]}
              rows={r.byCategory.map((c) => [c.categoryName, formatCurrency(c.sales), formatCurrency(c.foodCost), <Tinted key="cost" className={tone(c.costPercent)} text={percentText(c.costPercent)} />, percentText(c.marginPercent)])}
              empty="No food cost data"
            />
          </ReportCard>
          <ReportCard title="Cost by Item">
            <div className="max-h-[400px] overflow-y-auto">
              <DataTable
                label="Cost by Item"
                stickyHead
                columns={['Item', 'Category', { head: 'Qty Sold', numeric: true }, { head: 'Revenue', numeric: true }, { head: 'Cost', numeric: true }, { head: 'Cost %', numeric: true }, { head: 'Margin %', numeric: true }]}
                rows={r.byItem.map((i) => [
                  i.itemName,
                  i.categoryName,
                  i.quantitySold,
                  formatCurrency(i.revenue),
                  formatCurrency(i.foodCost),
                  <Tinted key="cost" className={tone(i.costPercent)} text={percentText(i.costPercent)} />,
                  percentText(i.marginPercent),
                ])}
                empty="No item data"
              />
            </div>
          </ReportCard>
          {r.missingRecipes.length > 0 && (
            <ReportCard title="Items Without Recipes" className="border-amber-400 bg-amber-50 dark:bg-amber-950/30">
              <p className="mb-2 text-sm text-amber-800 dark:text-amber-200">These items had orders during this period but have no recipe defined — food cost is untracked for them.</p>
              <DataTable
                label="Items Without Recipes"
                columns={['Item', { head: 'Orders', numeric: true }, { head: 'Revenue', numeric: true }]}
                rows={r.missingRecipes.map((m) => [m.menuItemName, m.orderCount, formatCurrency(m.revenue)])}
                empty=""
              />
            </ReportCard>
          )}
          <ReportCard title="Cost by Category (Drill-Down)">
            <CategoryDrillDown startDate={startDate} endDate={endDate} costMode={costMode} />
          </ReportCard>
        </>
      ) : null}
    </div>
  );
}

function Box({ title, value }: { title: string; value: string }) {
  return (
    <div className="rounded-md bg-muted p-3" role="group" aria-label={title}>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className="text-lg font-semibold tabular-nums">{value}</p>
    </div>
  );
}

export function CategoryDrillDown({ startDate, endDate, costMode }: Range & { costMode: FoodCostMode }) {
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const report = useInventoryReport(
    reportKeys.foodCostByCategory(startDate, endDate, costMode),
    () => reportApi.getFoodCostByCategoryReport(startDate, endDate, costMode),
    { startDate, endDate },
  );
  if (report.isLoading) return <ViewSpinner label="Loading food cost by category" />;
  if (report.isError) return <ViewError error={report.error} />;
  const r = report.data;
  if (!r) return null;
  if (r.categories.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">No food cost data for this period</p>;
  const toggle = (id: string) =>
    setOpen((was) => {
      const next = new Set(was);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const tinted = (percent: number) => <span className={TONE_CLASS[drillTone(percent)]}>{percentText(percent)}</span>;
  const cell = 'px-2 py-2 tabular-nums';
  return (
    <div className="space-y-3" data-testid="food-cost-drill-down">
      <div className="grid grid-cols-3 gap-3">
        <Box title="Overall Revenue" value={formatCurrency(r.overallRevenue)} />
        <Box title="Overall Food Cost" value={formatCurrency(r.overallFoodCost)} />
        <Box title="Food Cost %" value={percentText(r.overallFoodCostPercent)} />
      </div>
      <table className="w-full text-sm" aria-label="Food cost by category">
        <thead>
          <tr className="border-b text-muted-foreground">
            <th className="px-2 py-2 text-left font-medium">Category</th>
            <th className="px-2 py-2 text-right font-medium">Items</th>
            <th className="px-2 py-2 text-right font-medium">Revenue</th>
            <th className="px-2 py-2 text-right font-medium">Food Cost</th>
            <th className="px-2 py-2 text-right font-medium">Cost %</th>
          </tr>
        </thead>
        <tbody>
          {r.categories.map((c) => {
            const expanded = open.has(c.categoryId);
            return (
              <Fragment key={c.categoryId}>
                <tr className="cursor-pointer border-b hover:bg-muted/50" onClick={() => toggle(c.categoryId)}>
                  <td className={cell}>
                    <button type="button" className="flex min-h-11 items-center gap-1 font-medium" aria-expanded={expanded}>
                      {expanded ? <ChevronDown className="h-4 w-4" aria-hidden /> : <ChevronRight className="h-4 w-4" aria-hidden />}
                      {c.categoryName}
                    </button>
                  </td>
                  <td className={mergeClasses(cell, 'text-right')}>{c.itemCount}</td>
                  <td className={mergeClasses(cell, 'text-right')}>{formatCurrency(c.totalRevenue)}</td>
                  <td className={mergeClasses(cell, 'text-right')}>{formatCurrency(c.totalFoodCost)}</td>
                  <td className={mergeClasses(cell, 'text-right')}>{tinted(c.foodCostPercent)}</td>
                </tr>
                {expanded &&
                  c.items.map((i) => (
                    <tr key={`${c.categoryId}-${i.menuItemId}`} className="border-b bg-muted/30 text-muted-foreground">
                      <td className={mergeClasses(cell, 'pl-10')}>{i.menuItemName}</td>
                      <td className={mergeClasses(cell, 'text-right')}>{i.orderCount}</td>
                      <td className={mergeClasses(cell, 'text-right')}>{formatCurrency(i.totalRevenue)}</td>
                      <td className={mergeClasses(cell, 'text-right')}>{formatCurrency(i.totalFoodCost)}</td>
                      <td className={mergeClasses(cell, 'text-right')}>{tinted(i.foodCostPercent)}</td>
                    </tr>
                  ))}
              </Fragment>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

export function SupplierPerformanceView({ startDate, endDate }: Range) {
  const report = useInventoryReport(reportKeys.supplierPerformance(startDate, endDate), () => reportApi.getSupplierPerformanceReport(startDate, endDate), { startDate, endDate });
  if (report.isLoading) return <p className="p-4 text-muted-foreground">Loading...</p>;
  const r = report.data;
  // A failed load reads as no data: this view shows no error of its own.
  if (!r || r.suppliers.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground" data-testid="supplier-performance-view">No supplier data for this period</p>;
  return (
    <div className="space-y-3" data-testid="supplier-performance-view">
      <div className="grid grid-cols-3 gap-3">
        <Box title="Suppliers" value={String(r.totalSuppliers)} />
        <Box title="Total Spend" value={formatCurrency(r.totalSpend)} />
        <Box title="Avg On-Time %" value={percentText(r.avgOnTimePercent)} />
      </div>
      <DataTable
        label="Supplier performance"
        columns={['Supplier', { head: 'POs', numeric: true }, { head: 'Spend', numeric: true }, { head: 'On-Time %', numeric: true }, { head: 'Avg Lead (days)', numeric: true }]}
        rows={r.suppliers.map((s) => [
          s.supplierName,
          s.poCount,
          formatCurrency(s.totalSpend),
          <span key="on-time" className={TONE_CLASS[onTimeTone(s.onTimePercent)]}>
            {percentText(s.onTimePercent)}
          </span>,
          s.avgLeadDays.toFixed(1),
        ])}
        empty="No supplier data for this period"
      />
    </div>
  );
}
