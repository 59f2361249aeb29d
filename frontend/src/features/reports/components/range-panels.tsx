// The Reports panel's range reports shown on screen: the figures each report's print and
// export carry, so that an owner reads them without printing or saving a file.
import { useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { useAllKitchenStations } from '@/lib/kitchen-stations';
import { formatCurrency, formatDateTime } from '@/lib/format';
import { codeWords, discountTypeName, orderTypeName, paymentMethodName } from '@/lib/readable';
import { reportApi } from '../api';
import { isGst, taxOnNotes } from '../credit-note-figures';
import { AGGREGATOR_TABLES, aggregatorRows, aggregatorSummary } from '../export/credit-aggregator';
import { StaffSalesSection, Table, Tile, useRangeReport } from './staff-and-operations-panels';

interface Range {
  startDate: string;
  endDate: string;
}

const minutes = (m: number) => `${m.toFixed(1)} min`;

function Tiles({ children }: { children: ReactNode }) {
  return <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">{children}</div>;
}

function Part({ title, basis, children }: { title: string; basis?: string; children: ReactNode }) {
  return (
    <section className="space-y-1">
      <h3 className="text-sm font-semibold">{title}</h3>
      {basis && <p className="text-xs text-muted-foreground">{basis}</p>}
      {children}
    </section>
  );
}

function Empty({ when, children }: { when: boolean; children: ReactNode }) {
  return when ? <p className="text-sm text-muted-foreground">No data for this period</p> : <>{children}</>;
}

export function SalesSummaryPanel(range: Range) {
  const r = useRangeReport('salesSummary', range, () => reportApi.getSalesReport(range.startDate, range.endDate, null)).data;
  return (
    <div className="space-y-3" data-testid="sales-summary-panel">
      {r && (
        <>
          <Tiles>
            <Tile label="Gross Sales" value={formatCurrency(r.grossSales)} />
            <Tile label="Discounts" value={formatCurrency(r.discounts)} />
            <Tile label="Tax" value={formatCurrency(r.taxCollected + r.vatCollected)} />
            <Tile label="Net Sales" value={formatCurrency(r.netSales)} />
            <Tile label="Orders" value={`${r.completedOrders} of ${r.totalOrders}`} />
            <Tile label="Cancelled" value={r.cancelledOrders} />
            <Tile label="Avg Order" value={formatCurrency(r.averageOrderValue)} />
            <Tile label="Service Charge" value={formatCurrency(r.serviceChargeCollected)} />
          </Tiles>
          <div className="grid gap-3 lg:grid-cols-2">
            <Part title="By Payment Method">
              <Empty when={r.byPaymentMethod.length === 0}>
                {/* Each method as taken, refunded and kept, closing on what they kept: as the Z counts them. */}
                <Table
                  head={['Method', 'Count', 'Taken', 'Refunded', 'Net']}
                  rows={r.byPaymentMethod.map((p) => [paymentMethodName(p.method), p.count, formatCurrency(p.amount), formatCurrency(p.refunded), formatCurrency(p.net)])}
                  foot={[
                    'Total',
                    r.byPaymentMethod.reduce((n, p) => n + p.count, 0),
                    formatCurrency(r.byPaymentMethod.reduce((n, p) => n + p.amount, 0)),
                    formatCurrency(r.byPaymentMethod.reduce((n, p) => n + p.refunded, 0)),
                    formatCurrency(r.byPaymentMethod.reduce((n, p) => n + p.net, 0)),
                  ]}
                />
              </Empty>
            </Part>
            {/* The bills as charged; the consolidated Z's table of the same name is gross, and says so. */}
            <Part title="By Order Type" basis="Billed: after discounts, with tax">
              <Empty when={r.byOrderType.length === 0}>
                <Table head={['Type', 'Count', 'Amount']} rows={r.byOrderType.map((o) => [orderTypeName(o.orderType), o.count, formatCurrency(o.amount)])} />
              </Empty>
            </Part>
          </div>
        </>
      )}
      <StaffSalesSection {...range} />
    </div>
  );
}

/** The items a screen lists at first; every item sold is a click away. */
const FIRST_ITEMS = 20;

export function ItemsPanel(range: Range) {
  const [all, setAll] = useState(false);
  // Every item sold (the command's most, 500), so that the list and its total agree.
  const r = useRangeReport('itemSales', range, () => reportApi.getItemSalesReport(range.startDate, range.endDate, null, 500, null, null, null)).data;
  if (!r) return null;
  const shown = all ? r.topSellers : r.topSellers.slice(0, FIRST_ITEMS);
  return (
    <div className="space-y-3" data-testid="items-panel">
      <Tiles>
        {/* What the bills sold, refunds not taken off: the dashboard's count is after them. */}
        <Tile label="Items Sold (before refunds)" value={r.totalItemsSold} />
        <Tile label="Revenue (before refunds)" value={formatCurrency(r.totalRevenue)} />
        <Tile label="Different Items" value={r.topSellers.length} />
      </Tiles>
      <Part title={all || r.topSellers.length <= FIRST_ITEMS ? `Items Sold (${r.topSellers.length})` : `Top ${FIRST_ITEMS} of ${r.topSellers.length} Items Sold`}>
        <Empty when={r.topSellers.length === 0}>
          <Table head={['Item', 'Category', 'Qty', 'Revenue', 'Avg Price']} rows={shown.map((i) => [i.itemName, i.categoryName, i.quantitySold, formatCurrency(i.revenue), formatCurrency(i.averagePrice)])} />
          {r.topSellers.length > FIRST_ITEMS && (
            <Button variant="outline" className="h-11" onClick={() => setAll((v) => !v)}>
              {all ? `Show top ${FIRST_ITEMS}` : `Show all ${r.topSellers.length} items`}
            </Button>
          )}
        </Empty>
      </Part>
    </div>
  );
}

export function DiscountsPanel(range: Range) {
  const r = useRangeReport('discounts', range, () => reportApi.getDiscountReport(range.startDate, range.endDate)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="discounts-panel">
      <Tiles>
        <Tile label="Total Discounts" value={formatCurrency(r.totalDiscounts)} />
        <Tile label="Discounts Given" value={r.discountCount} />
        <Tile label="Average" value={formatCurrency(r.averageDiscount)} />
      </Tiles>
      <Part title="By Reason">
        <Empty when={r.byReason.length === 0}>
          <Table head={['Reason', 'Count', 'Amount', 'Share']} rows={r.byReason.map((x) => [x.reasonName, x.count, formatCurrency(x.totalAmount), `${x.percentageOfTotal.toFixed(1)}%`])} />
        </Empty>
      </Part>
      {r.byType.length > 0 && (
        <Part title="By Type">
          <Table head={['Type', 'Count', 'Amount']} rows={r.byType.map((x) => [discountTypeName(x.discountType), x.count, formatCurrency(x.totalAmount)])} />
        </Part>
      )}
      {r.topDiscountedOrders.length > 0 && (
        <Part title="Top Discounted Orders">
          <Table
            head={['Order', 'Date', 'Bill', 'Discount', 'Reason']}
            rows={r.topDiscountedOrders.map((o) => [o.orderNumber, o.orderDate, formatCurrency(o.orderTotal), `${formatCurrency(o.discountAmount)} (${o.discountPercentage.toFixed(1)}%)`, o.reason ?? '-'])}
          />
        </Part>
      )}
    </div>
  );
}

export function RefundsPanel(range: Range) {
  const r = useRangeReport('creditNotes', range, () => reportApi.getCreditNoteReport(range.startDate, range.endDate)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="refunds-panel">
      <Tiles>
        {/* One count per credit note: each is a refund, of the whole bill or part of it. */}
        <Tile label="Refunds" value={`${r.totalCreditNotes} · ${formatCurrency(r.totalAmount)}`} />
        {/* The money the refunds gave back, a cash one as it was paid in whole rupees: the method table's. */}
        <Tile label="Paid Back" value={formatCurrency(r.byMethod.reduce((n, m) => n + m.totalAmount, 0))} />
        <Tile label="Tax on Notes" value={formatCurrency(taxOnNotes(r))} />
      </Tiles>
      {r.byMethod.length > 0 && (
        <Part title="Refunded By Method">
          <Table head={['Method', 'Count', 'Amount']} rows={r.byMethod.map((m) => [paymentMethodName(m.refundMethod), m.count, formatCurrency(m.totalAmount)])} />
        </Part>
      )}
      <Part title="Credit Note Register">
        <Empty when={r.register.length === 0}>
          {/* A voided note stays listed, marked, and counts in no total above. Each names the bill it
              reduces by its serial, and under GST its tax rate by rate, as the return files it. */}
          <Table
            head={isGst(r) ? ['Note', 'Date', 'Order', 'Bill', 'GST by Rate', 'Reason', 'By', 'Amount', 'Status'] : ['Note', 'Date', 'Order', 'Bill', 'Reason', 'By', 'Amount', 'Status']}
            rows={r.register.map((n) => [
              n.creditNoteNumber,
              formatDateTime(n.createdAt),
              n.originalOrderNumber,
              n.originalInvoiceSerial,
              ...(isGst(r)
                ? [
                    <span key="rates" className="block">
                      {n.items.map((i) => (
                        <span key={i.taxRate} className="block whitespace-nowrap">
                          {i.taxRate}%: {formatCurrency(i.taxableValue)} + {formatCurrency(i.cgst + i.sgst)}
                        </span>
                      ))}
                    </span>,
                  ]
                : []),
              n.reason,
              n.authorizedBy,
              n.status === 'voided' ? <s key="a">{formatCurrency(n.totalAmount)}</s> : formatCurrency(n.totalAmount),
              n.status === 'voided' ? 'VOIDED' : 'Refund',
            ])}
          />
        </Empty>
      </Part>
    </div>
  );
}

export function KotPanel(range: Range) {
  const stations = useAllKitchenStations().data;
  // A station reads by the name it was given, as the kitchen display shows it.
  const stationName = (code: string) => stations?.find((s) => s.name === code)?.displayName ?? codeWords(code);
  const r = useRangeReport('kotTiming', range, () => reportApi.getKotTimingReport(range.startDate, range.endDate, null)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="kot-panel">
      <Tiles>
        <Tile label="KOTs" value={r.totalKots} />
        <Tile label="Completed" value={r.totalCompleted} />
        <Tile label="Completion" value={`${r.overallCompletionRate.toFixed(1)}%`} />
        <Tile label="Avg Time" value={minutes(r.overallAvgTotalMins)} />
      </Tiles>
      <Part title="By Station">
        <Empty when={r.stations.length === 0}>
          <Table head={['Station', 'KOTs', 'Done', 'Avg Ack', 'Avg Prep', 'Avg Total', 'Max']} rows={r.stations.map((s) => [stationName(s.station), s.totalKots, s.completedKots, minutes(s.avgAcknowledgeMins), minutes(s.avgPrepMins), minutes(s.avgTotalMins), minutes(s.maxTotalMins)])} />
        </Empty>
      </Part>
    </div>
  );
}

export function TablesPanel(range: Range) {
  const r = useRangeReport('tables', range, () => reportApi.getTableReport(range.startDate, range.endDate, null)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="tables-panel">
      <Part title="Tables">
        <Empty when={r.tables.length === 0}>
          <Table
            head={['Table', 'Section', 'Orders', 'Revenue', 'Avg Order', 'Avg Covers', 'Avg Stay']}
            rows={r.tables.map((t) => [t.tableNumber, codeWords(t.section), t.totalOrders, formatCurrency(t.totalRevenue), formatCurrency(t.averageOrderValue), t.averageCovers.toFixed(1), minutes(t.averageDiningDurationMins)])}
          />
        </Empty>
      </Part>
    </div>
  );
}

export function TaxFiguresPanel(range: Range) {
  const r = useRangeReport('taxExtended', range, () => reportApi.getTaxReportExtended(range.startDate, range.endDate)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="tax-figures-panel">
      <Tiles>
        <Tile label="Taxable Value" value={formatCurrency(r.totalTaxableAmount)} />
        <Tile label="Tax Collected" value={formatCurrency(r.totalTax)} />
        <Tile label="Credit Notes Tax" value={formatCurrency(r.cnTax)} />
        <Tile label="Net Tax" value={formatCurrency(r.totalTax - r.cnTax)} />
      </Tiles>
      <Part title="Tax Components">
        <Empty when={r.taxComponents.length === 0}>
          <Table head={['Component', 'Rate', 'Taxable', 'Tax']} rows={r.taxComponents.map((c) => [c.componentName, `${c.rate}%`, formatCurrency(c.totalTaxable), formatCurrency(c.totalAmount)])} />
        </Empty>
      </Part>
    </div>
  );
}

/** The delivery platforms' orders of the range, as the report's PDF and Excel hold them. */
export function AggregatorPanel(range: Range) {
  const [allItems, setAllItems] = useState(false);
  const query = useRangeReport('aggregator', range, () => reportApi.getAggregatorReport(range.startDate, range.endDate));
  const r = query.data;
  if (query.isError) {
    return (
      <p role="alert" className="text-sm text-red-600">
        Failed to load the aggregator report
      </p>
    );
  }
  if (!r) return null;
  const money = (v: number) => formatCurrency(v);
  const items = aggregatorRows.topItems(r, money);
  const head = (h: readonly string[]) => [...h];
  return (
    <div className="space-y-3" data-testid="aggregator-panel">
      <Tiles>
        {aggregatorSummary(r).map(([label, value, kind]) => (
          <Tile key={label} label={label} value={kind === 'amount' ? money(value) : value} />
        ))}
      </Tiles>
      <Part title="Platform Breakdown">
        <Empty when={r.byPlatform.length === 0}>
          <Table head={head(AGGREGATOR_TABLES.platforms)} rows={aggregatorRows.platforms(r, money)} />
        </Empty>
      </Part>
      <div className="grid gap-3 lg:grid-cols-2">
        <Part title="Order Status Distribution">
          <Empty when={r.byStatus.length === 0}>
            <Table head={head(AGGREGATOR_TABLES.statuses)} rows={aggregatorRows.statuses(r)} />
          </Empty>
        </Part>
        <Part title="Cancellations by Platform">
          <Empty when={r.cancellations.length === 0}>
            <Table head={head(AGGREGATOR_TABLES.cancellations)} rows={aggregatorRows.cancellations(r, money)} />
          </Empty>
        </Part>
      </div>
      <Part title="GST Section 9(5) Summary">
        <Empty when={r.gstSummary.length === 0}>
          <Table head={head(AGGREGATOR_TABLES.gst)} rows={aggregatorRows.gst(r, money)} />
        </Empty>
      </Part>
      <Part title={allItems || items.length <= FIRST_ITEMS ? 'Top Items by Platform' : `Top ${FIRST_ITEMS} of ${items.length} Items by Platform`}>
        <Empty when={items.length === 0}>
          <Table head={head(AGGREGATOR_TABLES.topItems)} rows={allItems ? items : items.slice(0, FIRST_ITEMS)} />
          {items.length > FIRST_ITEMS && (
            <Button variant="outline" className="h-11" onClick={() => setAllItems((v) => !v)}>
              {allItems ? `Show top ${FIRST_ITEMS}` : `Show all ${items.length} items`}
            </Button>
          )}
        </Empty>
      </Part>
      {r.dailyBreakdown.length > 1 && (
        <Part title="Daily Breakdown">
          <Table head={head(AGGREGATOR_TABLES.daily)} rows={aggregatorRows.daily(r, money, (d) => d)} />
        </Part>
      )}
    </div>
  );
}
