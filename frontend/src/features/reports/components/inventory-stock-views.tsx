// The Stock tab's views of stock itself: the movements of the range, the opening balances,
// and the low-stock and expiry alerts.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import type { StockMovementReport } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { codeLabel, formatQuantity, quantityWithUnit } from '@/lib/stock-text';
import { reportApi, reportKeys } from '../api';
import { movementQuantity } from '../export/stock';
import { localDate } from '../export/values';
import { movementTypeLabel, movementUnits, oneDecimal, quantityFigure, urgencyBadge, withSku } from '../inventory-report-rules';
import type { StockItemType } from '../report-kinds';
import { CardGrid, DataTable, FilterSelect, ReportCard, SummaryCard, useInventoryReport, ViewError, ViewSpinner } from './report-view-parts';

interface Range {
  startDate: string;
  endDate: string;
}

const MOVEMENT_TYPES = [
  { value: 'all', label: 'All Types' },
  { value: 'purchase', label: 'Purchase' },
  { value: 'stock_in', label: 'Stock In' },
  { value: 'stock_out', label: 'Stock Out' },
  { value: 'wastage', label: 'Wastage' },
  { value: 'adjustment', label: 'Adjustment' },
  { value: 'transfer', label: 'Transfer' },
  { value: 'consumption', label: 'Consumption' },
];

const REASONS = [
  { value: 'all', label: 'All Reasons' },
  { value: 'opening_stock', label: 'Opening Stock' },
  { value: 'purchase_order', label: 'Purchase Order' },
  { value: 'customer_return', label: 'Customer Return' },
  { value: 'found_in_count', label: 'Found in Count' },
  { value: 'other', label: 'Other' },
];

const chosen = (value: string) => (value === 'all' ? undefined : value);

/** The movement totals, each in its unit, or in money where the movements count in several. */
export function MovementSummaryCards({ report, wastageTitle = 'Wastage Value' }: { report: StockMovementReport; wastageTitle?: string }) {
  const s = report.summary;
  const units = movementUnits(report.movements);
  const totalIn = quantityFigure(s.totalIn, units.in, formatCurrency(s.valueIn), s.valueIn);
  const totalOut = quantityFigure(s.totalOut, units.out, formatCurrency(s.valueOut), s.valueOut);
  const net = quantityFigure(s.netChange, units.all, 'Units');
  const wasted = quantityFigure(s.totalWastage, units.wastage, '');
  return (
    <CardGrid columns={4}>
      <SummaryCard title="Total In" value={totalIn.value} subtitle={totalIn.subtitle} />
      <SummaryCard title="Total Out" value={totalOut.value} subtitle={totalOut.subtitle} />
      <SummaryCard title="Net Change" value={net.value} subtitle={net.subtitle} />
      <SummaryCard title={wastageTitle} value={formatCurrency(s.valueWastage)} subtitle={units.wastage.length > 1 ? wasted.subtitle : `${wasted.value}${units.wastage.length === 0 ? ' units' : ''}`} />
    </CardGrid>
  );
}

export function MovementsView({ startDate, endDate }: Range) {
  const [movementType, setMovementType] = useState('all');
  const [reason, setReason] = useState('all');
  const report = useInventoryReport(
    reportKeys.stockMovements(startDate, endDate, chosen(movementType), null, chosen(reason)),
    () => reportApi.getStockMovementReport(startDate, endDate, chosen(movementType), undefined, chosen(reason)),
    { startDate, endDate },
  );
  const r = report.data;
  return (
    <div className="space-y-4" data-testid="stock-movements-view">
      <div className="flex flex-wrap gap-2">
        <FilterSelect label="Movement type" value={movementType} options={MOVEMENT_TYPES} onChange={setMovementType} />
        <FilterSelect label="Reason" value={reason} options={REASONS} onChange={setReason} />
      </div>
      {report.isLoading ? (
        <ViewSpinner label="Loading stock movements" />
      ) : report.isError ? (
        <ViewError error={report.error} />
      ) : r ? (
        <>
          <MovementSummaryCards report={r} />
          <ReportCard title={`Movement History (${r.movements.length})`} label="Movement History">
            <DataTable
              label="Movement History"
              columns={['Date', 'Item', 'Type', { head: 'Qty', numeric: true }, { head: 'Unit Cost', numeric: true }, { head: 'Total', numeric: true }, 'Reason', 'By']}
              rows={r.movements.map((m) => [
                localDate(m.createdAt),
                withSku(m.stockItemName, m.sku),
                <Badge key="type" variant="outline">
                  {movementTypeLabel(m.movementType)}
                </Badge>,
                movementQuantity(m),
                formatCurrency(m.unitCost),
                formatCurrency(m.totalValue),
                codeLabel(m.reason),
                m.createdBy || '-',
              ])}
              empty="No movements found"
            />
          </ReportCard>
        </>
      ) : null}
    </div>
  );
}

const ITEM_TYPES: { value: StockItemType; label: string }[] = [
  { value: 'all', label: 'All Items' },
  { value: 'liquor', label: 'Liquor' },
  { value: 'non-liquor', label: 'Non-Liquor' },
];

/** The opening balance is loaded once for every item; the dialog's item-type filter picks among them here. */
export function OpeningBalanceView({ itemType, onItemType }: { itemType: StockItemType; onItemType: (type: StockItemType) => void }) {
  const report = useInventoryReport(reportKeys.openingBalance, () => reportApi.getOpeningBalanceReport());
  const items = (report.data?.items ?? []).filter((i) => itemType === 'all' || i.isLiquor === (itemType === 'liquor'));
  return (
    <div className="space-y-4" data-testid="opening-balance-view">
      <FilterSelect label="Item type" value={itemType} options={ITEM_TYPES} onChange={onItemType} />
      {report.isLoading ? (
        <ViewSpinner label="Loading opening balance" />
      ) : report.isError ? (
        <ViewError error={report.error} />
      ) : report.data ? (
        <>
          <CardGrid columns={2}>
            <SummaryCard title="Total Items" value={items.length} subtitle="Opening balance entries" />
            <SummaryCard title="Total Value" value={formatCurrency(items.reduce((sum, i) => sum + i.totalValue, 0))} subtitle="Opening stock value" />
          </CardGrid>
          <ReportCard title={`Opening Balance Records (${items.length})`} label="Opening Balance Records">
            <DataTable
              label="Opening Balance Records"
              columns={['Item Name', 'SKU', 'Unit', { head: 'Quantity', numeric: true }, { head: 'Unit Cost', numeric: true }, { head: 'Total Value', numeric: true }, 'Location', 'Date', 'Created By']}
              rows={items.map((i) => [i.stockItemName, i.sku || '-', i.unit, formatQuantity(i.quantity), formatCurrency(i.unitCost), formatCurrency(i.totalValue), i.locationName || '-', localDate(i.createdAt), i.createdBy || '-'])}
              empty="No opening balance records found"
            />
          </ReportCard>
        </>
      ) : null}
    </div>
  );
}

export function LowStockCard() {
  const report = useInventoryReport(reportKeys.lowStockAlerts, () => reportApi.getLowStockAlerts());
  return (
    <ReportCard title="Low Stock Items">
      {report.isError ? (
        <ViewError error={report.error} />
      ) : (
        <DataTable
          label="Low Stock Items"
          columns={['Item', 'SKU', { head: 'Current', numeric: true }, { head: 'Min', numeric: true }, { head: 'Deficit', numeric: true }, { head: 'Reorder', numeric: true }, { head: 'Est. Cost', numeric: true }, 'Supplier']}
          rows={(report.data?.items ?? []).map((a) => [
            a.name,
            a.sku || '-',
            <span key="current" className="text-red-600">{quantityWithUnit(a.currentStock, a.unit)}</span>,
            quantityWithUnit(a.minimumStock, a.unit),
            oneDecimal(a.deficit),
            <span key="reorder" className="font-bold">
              {oneDecimal(a.suggestedReorder)}
            </span>,
            formatCurrency(a.estimatedCost),
            a.supplierName || '-',
          ])}
          empty="All items are adequately stocked"
        />
      )}
    </ReportCard>
  );
}

export function ExpiryCard() {
  // No warning days: the command's own default applies.
  const report = useInventoryReport(reportKeys.expiryAlerts(), () => reportApi.getExpiryAlerts());
  return (
    <ReportCard title="Expiring Items">
      {report.isError ? (
        <ViewError error={report.error} />
      ) : (
        <DataTable
          label="Expiring Items"
          columns={['Item', 'Expiry Date', { head: 'Days Left', numeric: true }, 'Urgency', { head: 'Stock', numeric: true }, { head: 'Value', numeric: true }, 'Supplier']}
          rows={(report.data?.items ?? []).map((a) => {
            const badge = urgencyBadge(a.urgency);
            return [
              withSku(a.name, a.sku),
              a.expiryDate,
              a.daysLeft,
              <Badge key="urgency" variant={badge.variant}>
                {badge.text}
              </Badge>,
              quantityWithUnit(a.currentStock, a.unit),
              formatCurrency(a.stockValue),
              a.supplierName || '-',
            ];
          })}
          empty="No items expiring soon"
        />
      )}
    </ReportCard>
  );
}

export function AlertsView() {
  const low = useInventoryReport(reportKeys.lowStockAlerts, () => reportApi.getLowStockAlerts());
  const expiry = useInventoryReport(reportKeys.expiryAlerts(), () => reportApi.getExpiryAlerts());
  if (low.isLoading || expiry.isLoading) return <ViewSpinner label="Loading stock alerts" />;
  return (
    <div className="space-y-4" data-testid="stock-alerts-view">
      <LowStockCard />
      <ExpiryCard />
    </div>
  );
}
