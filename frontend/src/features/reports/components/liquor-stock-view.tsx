// The Liquor tab's stock report: each liquor item's opening, receipts, sales, wastage and
// closing over the range, in bottles or in litres, with rows that fail to balance tinted.
import { useMemo, useState } from 'react';
import { Switch } from '@/components/ui/form-controls';
import { TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { mergeClasses } from '@/lib/utils';
import { counted } from '@/lib/format';
import { reportApi, reportKeys } from '../api';
import { filterLiquorItems, liquorCells, liquorTotals, liquorUnbalanced, litresText, type LiquorMode } from '../inventory-report-rules';
import { CardGrid, DataTable, FilterSelect, ReportCard, SummaryCard, useInventoryReport, ViewSpinner } from './report-view-parts';

interface Range {
  startDate: string;
  endDate: string;
}

const ALL = '';

export function LiquorStockView({ startDate, endDate }: Range) {
  const [supplierId, setSupplierId] = useState(ALL);
  const [search, setSearch] = useState('');
  const [mode, setMode] = useState<LiquorMode>('bottles');
  // The register sums every location whatever location it is sent, so the view offers no
  // choice of one and says what its figures cover.
  const report = useInventoryReport(reportKeys.liquorStock(startDate, endDate), () => reportApi.getLiquorStockReport(startDate, endDate), { startDate, endDate });
  const data = report.data;
  const supplierName = data?.suppliers.find((s) => s.id === supplierId)?.name ?? null;
  const items = useMemo(() => (data ? filterLiquorItems(data.items, search, supplierId === ALL ? null : supplierName) : []), [data, search, supplierId, supplierName]);
  const totals = liquorTotals(items);

  if (report.isLoading) return <ViewSpinner label="Loading liquor stock report" />;
  if (report.isError || !data) {
    return (
      <div className="flex items-center gap-2 p-8 text-destructive" role="alert" data-testid="liquor-stock-view">
        <TriangleAlert className="h-5 w-5" aria-hidden />
        Failed to load liquor stock report
      </div>
    );
  }

  return (
    <section className="space-y-4" data-testid="liquor-stock-view" aria-label="Liquor Stock Report">
      <div className="flex flex-wrap items-center gap-3">
        <span className="text-sm text-muted-foreground">Figures cover all locations</span>
        {data.suppliers.length > 0 && (
          <FilterSelect label="Supplier" value={supplierId} options={[{ value: ALL, label: 'All Suppliers' }, ...data.suppliers.map((s) => ({ value: s.id, label: s.name }))]} onChange={setSupplierId} />
        )}
        <Input className="h-11 w-64" placeholder="Search items..." aria-label="Search items" value={search} onChange={(e) => setSearch(e.target.value)} />
        <label className="flex items-center gap-2 text-sm">
          <Switch checked={mode === 'ml'} aria-label="Show as ml only" onCheckedChange={(on) => setMode(on ? 'ml' : 'bottles')} />
          Show as ml only
        </label>
      </div>
      <CardGrid columns={5}>
        <SummaryCard title="Opening Stock" value={litresText(totals.openingMl)} subtitle={counted(totals.count, 'item')} />
        <SummaryCard title="Stock In" value={litresText(totals.stockInMl)} subtitle="Received" />
        <SummaryCard title="Sales" value={litresText(totals.salesMl)} subtitle="Consumed" />
        <SummaryCard title="Wastage" value={litresText(totals.wastageMl)} subtitle="Lost/Wasted" />
        <SummaryCard title="Closing Stock" value={litresText(totals.closingMl)} subtitle="End of period" />
      </CardGrid>
      <ReportCard title="Liquor Stock Details">
        <div className="overflow-x-auto">
          <DataTable
            label="Liquor Stock Details"
            columns={['Item Name', { head: 'Size', numeric: true }, { head: 'Opening', numeric: true }, { head: 'Stock In', numeric: true }, { head: 'Sales', numeric: true }, { head: 'Wastage', numeric: true }, { head: 'Closing', numeric: true }]}
            rows={items.map((i) => {
              const cells = liquorCells(i, mode);
              return [
                <div key="name">
                  <div className="font-medium">{i.stockItemName}</div>
                  {i.supplierName && <div className="text-xs text-muted-foreground">{i.supplierName}</div>}
                </div>,
                `${i.bottleSizeMl}ml`,
                cells.opening,
                cells.stockIn,
                cells.sales,
                cells.wastage,
                cells.closing,
              ];
            })}
            rowClass={(index) => mergeClasses(liquorUnbalanced(items[index]) && 'bg-yellow-50 dark:bg-yellow-950/30')}
            foot={[`Total (${counted(totals.count, 'item')})`, '', litresText(totals.openingMl), litresText(totals.stockInMl), litresText(totals.salesMl), litresText(totals.wastageMl), litresText(totals.closingMl)]}
            empty="No liquor items found for the selected filters"
          />
        </div>
      </ReportCard>
    </section>
  );
}
