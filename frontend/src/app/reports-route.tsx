// The Reports screen as far as it is built: a date range, the Credit tab, and the More tab's
// Cash and Settle panels.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { ArrowLeft } from '@/components/ui/icons';
import { CreditReportPanel } from '@/features/customers/components/credit-report-panel';
import { CashPanel } from '@/features/payments/components/cash-panel';
import { SettlePanel } from '@/features/payments/components/settle-panel';
import { localDateKey } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';

const TABS = [
  { id: 'credit', label: 'Credit' },
  { id: 'more', label: 'More' },
] as const;

const SUB_TABS = [
  { id: 'cash', label: 'Cash' },
  { id: 'settle', label: 'Settle' },
] as const;

function tabClass(selected: boolean) {
  return mergeClasses('min-h-11 rounded px-4 text-sm font-medium', selected ? 'bg-background shadow' : 'text-muted-foreground');
}

export default function ReportsRoute() {
  const navigate = useNavigate();
  const [start, setStart] = useState(localDateKey());
  const [end, setEnd] = useState(localDateKey());
  const [report, setReport] = useState<'credit' | 'more'>('more');
  const [tab, setTab] = useState<'cash' | 'settle'>('cash');
  return (
    <main className="mx-auto max-w-6xl space-y-4 p-4">
      <header className="flex flex-wrap items-center gap-3">
        <Button variant="outline" size="lg" onClick={() => navigate('/')}>
          <ArrowLeft className="mr-2 h-4 w-4" />
          Billing
        </Button>
        <h1 className="text-2xl font-semibold">Reports</h1>
        <div className="ml-auto flex items-center gap-2 text-sm">
          <label className="flex items-center gap-1">
            From
            <input type="date" value={start} max={end} onChange={(e) => e.target.value && setStart(e.target.value)} className="h-11 rounded-md border bg-background px-2" />
          </label>
          <label className="flex items-center gap-1">
            To
            <input type="date" value={end} min={start} onChange={(e) => e.target.value && setEnd(e.target.value)} className="h-11 rounded-md border bg-background px-2" />
          </label>
        </div>
      </header>
      <div role="tablist" aria-label="Report" className="flex gap-1 rounded-md bg-muted p-1">
        {TABS.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={report === t.id} onClick={() => setReport(t.id)} className={tabClass(report === t.id)}>
            {t.label}
          </button>
        ))}
      </div>
      {report === 'credit' ? (
        <CreditReportPanel startDate={start} endDate={end} />
      ) : (
        <>
          <div role="tablist" aria-label="More" className="flex gap-1 rounded-md bg-muted p-1">
            {SUB_TABS.map((t) => (
              <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} onClick={() => setTab(t.id)} className={tabClass(tab === t.id)}>
                {t.label}
              </button>
            ))}
          </div>
          {tab === 'cash' ? <CashPanel startDate={start} endDate={end} /> : <SettlePanel startDate={start} endDate={end} />}
        </>
      )}
    </main>
  );
}
