// Below the primary terminal's All Terminals view: the days of a range that every terminal
// settled, and the days some terminal has still left open.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { dayMonthYear } from '@/components/ui/date-field';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { useAuthStore } from '@/lib/auth/auth-store';
import { counted, formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useSettings } from '@/lib/settings';
import { mergeClasses } from '@/lib/utils';
import { reportApi, reportKeys } from '../api';
import { exportContextFrom } from '../export/auto-export';
import { failureText, useThermalPrint } from '../hooks/use-thermal-print';
import { consolidatedPrintJob } from './consolidated-panel';
import { daysBefore, HistoryHeading } from './day-end-panels';

const varianceClass = (v: number) => (v > 0 ? 'text-green-600' : v < 0 ? 'text-red-600' : 'text-muted-foreground');

export function ConsolidatedZReportHistoryPanel({ businessDate }: { businessDate: string }) {
  const [start, setStart] = useState(daysBefore(businessDate, 7));
  const [end, setEnd] = useState(businessDate);
  const canExport = useAuthStore((s) => s.permissions.includes('report:export'));
  const settings = useSettings().data;
  const thermal = useThermalPrint();
  const history = useQuery({ queryKey: reportKeys.consolidatedHistory(start, end), queryFn: () => reportApi.getConsolidatedZReportHistory(start, end), staleTime: 30_000 });
  const unsettled = useQuery({ queryKey: reportKeys.consolidatedUnsettledDates, queryFn: () => reportApi.getConsolidatedUnsettledDates(), staleTime: 60_000 });
  const settled = (history.data ?? []).filter((h) => h.allTerminalsClosed);
  const open = unsettled.data ?? [];

  const exportDay = async (date: string, format: 'pdf' | 'excel') => {
    try {
      const report = await reportApi.getConsolidatedZReport(date);
      const ctx = settings ? exportContextFrom(settings) : { money: { currency: 'INR', locale: 'en-IN' } };
      const files = await import('../export/z-report');
      const written = format === 'pdf' ? await files.exportConsolidatedZReportToPDF(report, ctx) : await files.exportConsolidatedZReportToExcel(report, ctx);
      if (written) notify.success(format === 'pdf' ? 'Consolidated Z-Report PDF exported' : 'Consolidated Z-Report Excel exported');
    } catch (error) {
      notify.error(`Export failed: ${failureText(error) ?? ''}`);
    }
  };

  if (history.isLoading || unsettled.isLoading) return null;
  if (settled.length === 0 && open.length === 0) return null;
  return (
    <section className="space-y-2 rounded-md border p-3" data-testid="consolidated-z-history">
      <HistoryHeading title="Consolidated Z-Report History" start={start} end={end} onStart={setStart} onEnd={setEnd} />
      {open.length > 0 && (
        <div className="space-y-1">
          <p className="text-sm font-medium text-amber-700">{open.length} unsettled day(s)</p>
          {open.map((d) => (
            <div key={d.date} className="flex flex-wrap items-center gap-3 text-sm" data-testid="consolidated-unsettled-day">
              <span className="font-medium">{dayMonthYear(d.date)}</span>
              <span>
                {counted(d.orderCount, 'order')} · {formatCurrency(d.grossSales)}
              </span>
              <span className="text-amber-700">
                {d.closedTerminals}/{d.totalTerminals} settled
              </span>
            </div>
          ))}
        </div>
      )}
      {settled.map((h) => (
        <div key={h.reportDate} className="flex flex-wrap items-center gap-3 border-t pt-2 text-sm" data-testid="consolidated-settled-day">
          <span className="font-medium">{dayMonthYear(h.reportDate)}</span>
          <span>Net: {formatCurrency(h.netSales)}</span>
          <span className={mergeClasses(varianceClass(h.totalCashVariance))}>Variance: {formatCurrency(h.totalCashVariance)}</span>
          {h.totalAmendmentCount > 0 && <span className="text-amber-700">Amended {h.totalAmendmentCount}x</span>}
          <div className="ml-auto flex gap-1">
            <Button size="sm" variant="outline" className="h-11" disabled={thermal.printing} onClick={() => void thermal.start(consolidatedPrintJob(h.reportDate, 'Unknown error'), settings?.printPreviewEnabled ?? true)}>
              {thermal.printing ? 'Printing...' : 'Print'}
            </Button>
            {canExport && (
              <>
                <Button size="sm" variant="outline" className="h-11" onClick={() => void exportDay(h.reportDate, 'pdf')}>
                  PDF
                </Button>
                <Button size="sm" variant="outline" className="h-11" onClick={() => void exportDay(h.reportDate, 'excel')}>
                  Excel
                </Button>
              </>
            )}
          </div>
        </div>
      ))}
      <PrintPreviewDialog open={thermal.preview.open} onClose={thermal.close} title={thermal.preview.title} content={thermal.preview.text} onPrint={thermal.print} printing={thermal.printing} keepLines />
    </section>
  );
}
