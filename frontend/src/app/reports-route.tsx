// The Reports panel: a report chosen on the tabs for a date or a range, its thermal print
// (through a preview unless previews are off) and its files. The panels of other features
// (credit, cash, settlements) are composed here.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { DateField } from '@/components/ui/date-field';
import { ArrowLeft } from '@/components/ui/icons';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { BarSyncReportPanel } from '@/features/bar/components/bar-sync-report-panel';
import { CreditReportPanel } from '@/features/customers/components/credit-report-panel';
import { CashPanel } from '@/features/payments/components/cash-panel';
import { SettlePanel } from '@/features/payments/components/settle-panel';
import { dayCloseApi } from '@/features/reports/api';
import { ConsolidatedZReportHistoryPanel } from '@/features/reports/components/consolidated-history';
import { ConsolidatedZReportPanel } from '@/features/reports/components/consolidated-panel';
import { DayEndSummaryPanel, ZReportHistoryPanel } from '@/features/reports/components/day-end-panels';
import { ExciseStockRegisterPanel } from '@/features/reports/components/excise-register-panel';
import { LiquorStockView } from '@/features/reports/components/liquor-stock-view';
import { CancellationsPanel, ReservationsPanel, StaffPanel } from '@/features/reports/components/staff-and-operations-panels';
import { AggregatorPanel, DiscountsPanel, ItemsPanel, KotPanel, RefundsPanel, SalesSummaryPanel, TablesPanel, TaxFiguresPanel } from '@/features/reports/components/range-panels';
import { StockPanel } from '@/features/reports/components/stock-panel';
import { TaxPanel } from '@/features/reports/components/tax-panel';
import { WastageOverview } from '@/features/reports/components/wastage-report-views';
import { exportContextFrom } from '@/features/reports/export/auto-export';
import { exportReport, hasFiles } from '@/features/reports/export/by-report';
import { useThermalPrint } from '@/features/reports/hooks/use-thermal-print';
import { dayBasisText, FIRST_FOOD_COST_CHOICE, thermalJobFor, type FoodCostChoice, type StockItemType, type StockView } from '@/features/reports/report-kinds';
import { useAuthStore } from '@/lib/auth/auth-store';
import { localDateKey } from '@/lib/format';
import { NO_SUPPLY_STATE } from '@/lib/gst-state';
import { notify } from '@/lib/notify';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';
import { settingsApi, useSettings } from '@/lib/settings';
import { mergeClasses } from '@/lib/utils';

type Tab = { id: string; label: string };

const MORE_TABS: Tab[] = [
  { id: 'tax', label: 'Tax/GST' },
  { id: 'tables', label: 'Tables' },
  { id: 'cash', label: 'Cash' },
  { id: 'discounts', label: 'Discounts' },
  { id: 'stock', label: 'Stock' },
  { id: 'wastage', label: 'Wastage' },
  { id: 'staff', label: 'Staff' },
  { id: 'kot', label: 'KOT' },
  { id: 'cancels', label: 'Cancels' },
  { id: 'refunds', label: 'Refunds' },
  { id: 'settle', label: 'Settle' },
  { id: 'reservations', label: 'Reservations' },
  { id: 'credit', label: 'Credit' },
];

const LIQUOR_TABS: Tab[] = [
  { id: 'stock-report', label: 'Stock Report' },
  { id: 'excise', label: 'Excise Register' },
  { id: 'bar-sync-history', label: 'Bar Sync' },
];

/** Reports with no file writer here: the buttons say so instead of saving anything. */
const NO_FILE = new Set(['cancels', 'reservations', 'credit']);

function tabClass(selected: boolean) {
  return mergeClasses('min-h-11 rounded px-4 text-sm font-medium', selected ? 'bg-background shadow' : 'text-muted-foreground');
}

function TabList({ label, tabs, value, onChange }: { label: string; tabs: Tab[]; value: string; onChange: (id: string) => void }) {
  return (
    <div role="tablist" aria-label={label} className="flex flex-wrap gap-1 rounded-md bg-muted p-1">
      {tabs.map((t) => (
        <button key={t.id} type="button" role="tab" aria-selected={value === t.id} onClick={() => onChange(t.id)} className={tabClass(value === t.id)}>
          {t.label}
        </button>
      ))}
    </div>
  );
}

export default function ReportsRoute() {
  const topBar = useTopBarBottom<HTMLElement>();
  const navigate = useNavigate();
  const permissions = useAuthStore((s) => s.permissions);
  const canExport = permissions.includes('report:export');
  const ownShift = permissions.includes('report:own_shift') && !permissions.includes('screen:reports');
  const settings = useSettings().data;
  const businessDate = useQuery({ queryKey: ['reports', 'businessDate'], queryFn: () => settingsApi.getBusinessDate(), staleTime: 60_000 }).data;
  const [start, setStart] = useState(localDateKey());
  const [end, setEnd] = useState(localDateKey());
  const [main, setMain] = useState('day-end');
  const [more, setMore] = useState('tax');
  const [liquor, setLiquor] = useState('stock-report');
  const [stockView, setStockView] = useState<StockView>('overview');
  const [stockItemType, setStockItemType] = useState<StockItemType>('all');
  const [openingFilter, setOpeningFilter] = useState<StockItemType>('all');
  const [foodCost, setFoodCost] = useState<FoodCostChoice>(FIRST_FOOD_COST_CHOICE);
  const [dayEndView, setDayEndView] = useState('this-terminal');
  const isPrimary = useQuery({ queryKey: ['reports', 'isPrimary'], queryFn: () => dayCloseApi.isPrimary(), staleTime: 300_000 }).data === true;
  const [busy, setBusy] = useState(false);
  const thermal = useThermalPrint();
  const rangeSet = useRef(false);

  useEffect(() => {
    if (businessDate && !rangeSet.current) {
      rangeSet.current = true;
      setStart(businessDate);
      setEnd(businessDate);
    }
  }, [businessDate]);

  const mainTabs: Tab[] = ownShift
    ? [{ id: 'day-end', label: 'Day End' }]
    : [
        { id: 'day-end', label: 'Day End' },
        { id: 'sales', label: 'Sales Summary' },
        { id: 'items', label: 'Items Sale' },
        { id: 'liquor', label: 'Liquor' },
        ...(settings?.showAggregatorButton ? [{ id: 'aggregator', label: 'Aggregator' }] : []),
        { id: 'more', label: 'More' },
      ];
  const kind = main === 'more' ? more : main === 'liquor' ? liquor : main;
  const singleDate = main === 'day-end' || kind === 'excise';
  const dayBasis = dayBasisText(kind, start, singleDate ? start : end, stockView);

  const chooseMain = (id: string) => {
    setMain(id);
    if (id === 'day-end' && start !== end && businessDate) {
      setStart(businessDate);
      setEnd(businessDate);
    }
  };

  const print = async () => {
    if (!canExport) {
      notify.error("You don't have permission to export reports");
      return;
    }
    const job = thermalJobFor({ kind, startDate: start, endDate: singleDate ? start : end, stockView, stockItemType });
    const previewEnabled = settings?.printPreviewEnabled ?? true;
    if (!job) {
      if (previewEnabled) notify.info('Thermal print not available for this report type');
      else notify.error('Thermal print not available for this report type');
      return;
    }
    setBusy(true);
    try {
      await thermal.start(job, previewEnabled);
    } finally {
      setBusy(false);
    }
  };

  const exportFile = async (format: 'pdf' | 'excel') => {
    if (!canExport) {
      notify.error("You don't have permission to export reports");
      return;
    }
    if (NO_FILE.has(kind)) {
      if (format === 'pdf') notify.info('PDF export not available for this report type');
      else notify.error('Unknown report type');
      return;
    }
    if (!hasFiles(kind)) {
      notify.info(format === 'pdf' ? 'PDF export not available for this report type' : 'Excel export not available for this report type');
      return;
    }
    setBusy(true);
    try {
      const fresh = await settingsApi.getSettings();
      const written = exportReport(kind, format, start, singleDate ? start : end, exportContextFrom(fresh), {
        withGstr1: { stateCode: fresh.stateCode },
        stockView,
        itemFilter: openingFilter,
        foodCost,
      });
      notify.success(format === 'pdf' ? 'PDF export initiated' : 'Report exported to Excel');
      await written;
    } catch (error) {
      console.error('Export failed:', error);
      if (error instanceof Error && error.message === NO_SUPPLY_STATE) notify.error(NO_SUPPLY_STATE);
      else notify.error(format === 'pdf' ? 'Failed to export PDF' : 'Failed to export report');
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="mx-auto max-w-6xl space-y-4 p-4">
      <header ref={topBar} className="flex flex-wrap items-center gap-3">
        <Button variant="outline" size="lg" onClick={() => navigate('/')}>
          <ArrowLeft className="mr-2 h-4 w-4" />
          Billing
        </Button>
        <h1 className="text-2xl font-semibold">Reports</h1>
        <div className="ml-auto flex flex-wrap items-center gap-2 text-sm">
          <label className="flex items-center gap-1">
            {singleDate ? 'Date' : 'From'}
            <DateField
              label={singleDate ? 'Date' : 'From'}
              value={start}
              max={singleDate ? undefined : end}
              onChange={(d) => {
                setStart(d);
                if (singleDate) setEnd(d);
              }}
            />
          </label>
          {!singleDate && (
            <label className="flex items-center gap-1">
              To
              <DateField label="To" value={end} min={start} onChange={setEnd} />
            </label>
          )}
          {canExport && (
            <>
              <Button variant="outline" className="h-11" disabled={busy} onClick={() => void print()}>
                {busy ? '...' : 'Print'}
              </Button>
              <Button variant="outline" className="h-11" disabled={busy} onClick={() => void exportFile('pdf')}>
                PDF
              </Button>
              <Button variant="outline" className="h-11" disabled={busy} onClick={() => void exportFile('excel')}>
                Excel
              </Button>
            </>
          )}
        </div>
      </header>
      {/* Every report says which days its dates are: business days, or the invoice dates the GST return reads. */}
      {dayBasis && (
        <p className="text-right text-sm text-muted-foreground" data-testid="report-day-basis">
          {dayBasis}
        </p>
      )}
      <TabList label="Report" tabs={mainTabs} value={main} onChange={chooseMain} />
      {main === 'day-end' && isPrimary && !ownShift && (
        <TabList
          label="Day End"
          tabs={[
            { id: 'this-terminal', label: 'This Terminal' },
            { id: 'all-terminals', label: 'All Terminals' },
          ]}
          value={dayEndView}
          onChange={setDayEndView}
        />
      )}
      {main === 'day-end' && (!isPrimary || ownShift || dayEndView === 'this-terminal') && (
        <div className="space-y-4">
          <DayEndSummaryPanel date={start} />
          {!ownShift && businessDate && <ZReportHistoryPanel businessDate={businessDate} />}
        </div>
      )}
      {main === 'day-end' && isPrimary && !ownShift && dayEndView === 'all-terminals' && (
        <div className="space-y-4">
          <ConsolidatedZReportPanel date={start} />
          {businessDate && <ConsolidatedZReportHistoryPanel businessDate={businessDate} />}
        </div>
      )}
      {main === 'sales' && <SalesSummaryPanel startDate={start} endDate={end} />}
      {main === 'items' && <ItemsPanel startDate={start} endDate={end} />}
      {main === 'aggregator' && <AggregatorPanel startDate={start} endDate={end} />}
      {main === 'liquor' && <TabList label="Liquor" tabs={LIQUOR_TABS} value={liquor} onChange={setLiquor} />}
      {main === 'liquor' && liquor === 'stock-report' && <LiquorStockView startDate={start} endDate={end} />}
      {main === 'liquor' && liquor === 'bar-sync-history' && <BarSyncReportPanel startDate={start} endDate={end} />}
      {main === 'liquor' && liquor === 'excise' && <ExciseStockRegisterPanel date={start} />}
      {main === 'more' && (
        <>
          <TabList label="More" tabs={MORE_TABS} value={more} onChange={setMore} />
          {more === 'tax' && <TaxFiguresPanel startDate={start} endDate={end} />}
          {more === 'tax' && <TaxPanel startDate={start} endDate={end} />}
          {more === 'cancels' && <CancellationsPanel startDate={start} endDate={end} />}
          {more === 'tables' && <TablesPanel startDate={start} endDate={end} />}
          {more === 'discounts' && <DiscountsPanel startDate={start} endDate={end} />}
          {more === 'kot' && <KotPanel startDate={start} endDate={end} />}
          {more === 'refunds' && <RefundsPanel startDate={start} endDate={end} />}
          {more === 'staff' && <StaffPanel startDate={start} endDate={end} />}
          {more === 'stock' && (
            <StockPanel
              startDate={start}
              endDate={end}
              view={stockView}
              onView={setStockView}
              itemType={stockItemType}
              onItemType={setStockItemType}
              openingFilter={openingFilter}
              onOpeningFilter={setOpeningFilter}
              foodCost={foodCost}
              onFoodCost={setFoodCost}
            />
          )}
          {more === 'wastage' && <WastageOverview startDate={start} endDate={end} />}
          {more === 'reservations' && <ReservationsPanel startDate={start} endDate={end} />}
          {more === 'credit' && <CreditReportPanel startDate={start} endDate={end} />}
          {more === 'cash' && <CashPanel startDate={start} endDate={end} />}
          {more === 'settle' && <SettlePanel startDate={start} endDate={end} />}
        </>
      )}
      <PrintPreviewDialog open={thermal.preview.open} onClose={thermal.close} title={thermal.preview.title} content={thermal.preview.text} onPrint={thermal.print} printing={thermal.printing} keepLines />
    </main>
  );
}
