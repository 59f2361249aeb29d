import { useMemo, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button } from '@/components/ui/button';
import { DatePeriodPicker } from '@/components/ui/date-period-picker';
import { ArrowLeft, CircleCheck, CircleQuestionMark, CircleX, Download, LoaderCircle, RefreshCw, Search, ShieldCheck, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from '@/components/ui/tooltip';
import { usePermissions } from '@/lib/auth/permissions';
import type { AuditIntegrityReport, AuditLogFilter } from '@/lib/bindings';
import type { DateRange } from '@/lib/date-periods';
import { counted, localDateKey } from '@/lib/format';
import { notify } from '@/lib/notify';
import { downloadTextFile } from '@/lib/platform';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { useTopBarBottom } from '@/lib/use-top-bar-bottom';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { useAuditLogs, useVerifyAuditIntegrity } from '../hooks/use-audit-logs';
import {
  ALL,
  AUDIT_LIST_LIMIT,
  auditCsv,
  auditCsvName,
  countLine,
  RESERVATION_ACTIONS,
  RESERVATION_SEARCH_FIELDS,
  reservationBadge,
  searchRows,
  SYSTEM_ACTIONS,
  SYSTEM_ENTITIES,
  SYSTEM_SEARCH_FIELDS,
  systemBadge,
  verifyStrip,
  verifyToast,
} from '../rules';
import { AuditLogTable } from './audit-log-table';

const VERIFY_TIP = 'Checks the cryptographic hash chain to detect if any audit log entries were tampered with directly in the database.';

const HELP: readonly { group: string; summary: string; items: readonly (readonly [string, string])[] }[] = [
  {
    group: 'Orders',
    summary: 'Cancellations, refunds, partial refunds',
    items: [
      ['Order Cancel', 'Full order cancellation with manager PIN authorization'],
      ['Order Refund', 'Full refund with GST credit note generation'],
      ['Partial Refund', 'Refund of specific items with proportional tax reversal'],
      ['Item Cancel', 'Individual item removed from an active order'],
    ],
  },
  {
    group: 'Discounts',
    summary: 'Applied, removed, comp/uncomp items',
    items: [
      ['Discount Applied', 'Manager discount (percentage or flat) applied to order'],
      ['Discount Removed', 'Previously applied discount removed from order'],
      ['Comp Item', 'Item marked complimentary (free) with reason logged'],
      ['Uncomp Item', 'Complimentary status reversed, item becomes billable again'],
    ],
  },
  {
    group: 'Authentication',
    summary: 'Logins, logouts, unlock attempts',
    items: [
      ['Login', 'Password-based user login'],
      ['PIN Login', 'Quick PIN-based authentication'],
      ['Logout', 'User session ended'],
      ['App Unlock Failed', 'Failed unlock attempt (wrong PIN/password)'],
    ],
  },
  {
    group: 'Users & Roles',
    summary: 'Account and role management',
    items: [
      ['User Created', 'New staff account created'],
      ['User Updated', 'Staff account details modified'],
      ['Account Unlocked', 'Locked account unlocked by admin after failed attempts'],
      ['Profile Updated', 'Self-service profile change by the user'],
      ['Password Recovered', 'Owner password recovered via recovery key'],
      ['Role Created/Updated/Deleted', 'Custom role definition changed'],
      ['Role Assigned', 'Role assigned to a user account'],
    ],
  },
  {
    group: 'Customers',
    summary: 'Updates, deletions, list access',
    items: [
      ['Customer Updated', 'Customer profile information modified'],
      ['Customer Deleted', 'Customer record permanently removed'],
      ['Customer List Viewed', 'Customer list accessed (tracks data access)'],
    ],
  },
  {
    group: 'Reports & Finance',
    summary: 'Cash declarations, Z-reports',
    items: [
      ['Cash Declaration', 'End-of-shift cash count recorded'],
      ['Z-Report Close', 'Daily financial report closed and finalized'],
      ['Refund Process', 'Payment refund processed against a specific payment record'],
    ],
  },
  {
    group: 'Tax & Charges',
    summary: 'GST, VAT, service/packaging charge changes',
    items: [
      [
        'Tax/Charge Changed',
        'GST rate, VAT rate, service charge, packaging charge, tax-inclusive toggle, aggregator exemption, or GSTIN modified — logs old and new values',
      ],
    ],
  },
  {
    group: 'Security',
    summary: 'Recovery keys, settings changes',
    items: [['Recovery Key Regen', 'Owner recovery key regenerated (old key invalidated)']],
  },
];

function ChoiceSelect({ label, value, onChange, allLabel, choices }: { label: string; value: string; onChange: (v: string) => void; allLabel: string; choices: readonly (readonly [string, string])[] }) {
  return (
    <Select value={value} onValueChange={onChange}>
      <SelectTrigger className="h-11 w-52" aria-label={label}>
        <SelectValue placeholder={allLabel} />
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={ALL}>{allLabel}</SelectItem>
        {choices.map(([v, l]) => (
          <SelectItem key={v} value={v}>
            {l}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

function SearchBox({ value, onChange, placeholder }: { value: string; onChange: (v: string) => void; placeholder: string }) {
  return (
    <div className="relative min-w-60 flex-1">
      <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
      <Input className="h-11 px-9" placeholder={placeholder} aria-label="Search" value={value} onChange={(e) => onChange(e.target.value)} />
      {value && (
        <button
          type="button"
          className="absolute right-1 top-1/2 inline-flex h-9 w-9 -translate-y-1/2 items-center justify-center rounded-sm text-muted-foreground hover:text-foreground"
          aria-label="Clear search"
          onClick={() => onChange('')}
        >
          <X className="h-4 w-4" aria-hidden />
        </button>
      )}
    </div>
  );
}

function todayRange(): DateRange {
  const today = localDateKey();
  return { startDate: today, endDate: today };
}

function HelpPanel({ onClose }: { onClose: () => void }) {
  return (
    <div className="rounded-md border bg-muted/30 p-4" role="region" aria-label="What gets audited?">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="font-semibold">What gets audited?</h3>
        <Button variant="ghost" size="sm" className="h-11 w-11 p-0" aria-label="Close help" onClick={onClose}>
          <X className="h-4 w-4" aria-hidden />
        </Button>
      </div>
      <div className="grid gap-2 md:grid-cols-2">
        {HELP.map((g) => (
          <details key={g.group} className="rounded border bg-background p-2">
            <summary className="cursor-pointer text-sm">
              <span className="font-medium">{g.group}</span> <span className="text-muted-foreground">{g.summary}</span>
            </summary>
            <ul className="mt-2 space-y-1 text-sm">
              {g.items.map(([label, text]) => (
                <li key={label}>
                  <span className="font-medium">{label}</span> — {text}
                </li>
              ))}
            </ul>
          </details>
        ))}
      </div>
      <p className="mt-3 text-sm text-muted-foreground">
        Each entry is cryptographically chained — use <strong>Verify Integrity</strong> to detect tampering.
      </p>
    </div>
  );
}

export function SystemAuditTab() {
  const { canExportAuditLogs } = usePermissions();
  const [range, setRange] = useState<DateRange>(todayRange);
  const [action, setAction] = useState(ALL);
  const [entity, setEntity] = useState(ALL);
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);
  const [report, setReport] = useState<AuditIntegrityReport | null>(null);
  const [help, setHelp] = useState(false);
  const debounced = useDebouncedValue(search, 300);

  const filter = useMemo<AuditLogFilter>(
    () => ({
      ...(action !== ALL ? { action } : {}),
      ...(entity !== ALL ? { entityType: entity } : {}),
      dateFrom: range.startDate,
      dateTo: range.endDate,
      limit: AUDIT_LIST_LIMIT,
    }),
    [action, entity, range],
  );
  const logs = useAuditLogs(filter);
  const verify = useVerifyAuditIntegrity();
  const received = logs.data ?? [];
  const rows = useMemo(() => searchRows(received, debounced, SYSTEM_SEARCH_FIELDS), [received, debounced]);

  const runVerify = () =>
    verify.mutate(undefined, {
      onSuccess: (r) => {
        setReport(r);
        if (r.isValid) notify.success(verifyToast(r));
        else notify.error(verifyToast(r));
      },
      onError: (e) => notify.error(`Integrity check failed: ${errorMessage(e)}`),
    });

  const exportCsv = () => {
    if (rows.length === 0) {
      notify.error('No logs to export');
      return;
    }
    downloadTextFile(auditCsvName(range.startDate, range.endDate), auditCsv(rows), 'text/csv;charset=utf-8;');
    notify.success('Audit logs exported to CSV');
  };

  const verifyIcon = verify.isPending ? (
    <LoaderCircle className="h-4 w-4 animate-spin" aria-hidden />
  ) : report?.isValid === true ? (
    <CircleCheck className="h-4 w-4 text-green-600" aria-hidden />
  ) : report?.isValid === false ? (
    <CircleX className="h-4 w-4 text-red-600" aria-hidden />
  ) : (
    <ShieldCheck className="h-4 w-4" aria-hidden />
  );

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-end gap-2">
        <TooltipProvider>
          <Tooltip delayDuration={300}>
            <TooltipTrigger asChild>
              <Button variant="outline" size="lg" disabled={verify.isPending} onClick={runVerify}>
                {verifyIcon}
                Verify Integrity
              </Button>
            </TooltipTrigger>
            <TooltipContent className="max-w-xs">{VERIFY_TIP}</TooltipContent>
          </Tooltip>
        </TooltipProvider>
        {canExportAuditLogs && (
          <Button variant="outline" size="lg" onClick={exportCsv}>
            <Download className="h-4 w-4" aria-hidden />
            Export CSV
          </Button>
        )}
        <Button variant="outline" size="lg" className="w-11 p-0" aria-label="What gets audited?" onClick={() => setHelp((h) => !h)}>
          <CircleQuestionMark className="h-4 w-4" aria-hidden />
        </Button>
        <Button variant="outline" size="lg" className="w-11 p-0" aria-label="Refresh" onClick={() => void logs.refetch()}>
          <RefreshCw className={mergeClasses('h-4 w-4', logs.isFetching && 'animate-spin')} aria-hidden />
        </Button>
      </div>
      {help && <HelpPanel onClose={() => setHelp(false)} />}
      {report && (
        <div
          data-testid="integrity-strip"
          className={mergeClasses(
            'flex items-center justify-between gap-3 rounded-md border px-3 py-2 text-sm',
            report.isValid ? 'border-green-300 bg-green-50 text-green-800 dark:bg-green-950 dark:text-green-200' : 'border-red-300 bg-red-50 text-red-800 dark:bg-red-950 dark:text-red-200',
          )}
        >
          <span>{verifyStrip(report)}</span>
          <Button variant="ghost" size="sm" className="h-11 w-11 p-0" aria-label="Close" onClick={() => setReport(null)}>
            <X className="h-4 w-4" aria-hidden />
          </Button>
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <DatePeriodPicker dateRange={range} onChange={setRange} defaultPreset="today" />
        <ChoiceSelect label="Action" value={action} onChange={setAction} allLabel="All Actions" choices={SYSTEM_ACTIONS} />
        <ChoiceSelect label="Entity" value={entity} onChange={setEntity} allLabel="All Entities" choices={SYSTEM_ENTITIES} />
        <SearchBox value={search} onChange={setSearch} placeholder="Search by user, entity ID, details..." />
      </div>
      <AuditLogTable
        rows={rows}
        loading={logs.isLoading}
        error={logs.error}
        errorTitle="Error loading audit logs"
        emptyText="No audit logs found for the selected filters"
        expanded={expanded}
        onToggle={(id) => setExpanded((open) => (open === id ? null : id))}
        badge={systemBadge}
        showEntityType
        idHeading="Entity ID"
      />
      {rows.length > 0 && (
        <p className="text-sm text-muted-foreground" data-testid="audit-count">
          {countLine(rows.length, received.length)}
        </p>
      )}
    </div>
  );
}

export function ReservationAuditTab() {
  const [range, setRange] = useState<DateRange>(todayRange);
  const [action, setAction] = useState(ALL);
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);
  const debounced = useDebouncedValue(search, 300);
  const filter = useMemo<AuditLogFilter>(
    () => ({
      entityType: 'reservation',
      ...(action !== ALL ? { action } : {}),
      dateFrom: range.startDate,
      dateTo: range.endDate,
      limit: AUDIT_LIST_LIMIT,
    }),
    [action, range],
  );
  const logs = useAuditLogs(filter);
  const received = logs.data ?? [];
  const rows = useMemo(() => searchRows(received, debounced, RESERVATION_SEARCH_FIELDS), [received, debounced]);
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <DatePeriodPicker dateRange={range} onChange={setRange} defaultPreset="today" />
        <ChoiceSelect label="Action" value={action} onChange={setAction} allLabel="All Actions" choices={RESERVATION_ACTIONS} />
        <SearchBox value={search} onChange={setSearch} placeholder="Search by user, reservation ID, details..." />
        {rows.length > 0 && <span className="text-sm text-muted-foreground">{counted(rows.length, 'entry', 'entries')}</span>}
        <Button variant="outline" size="lg" className="w-11 p-0" aria-label="Refresh" onClick={() => void logs.refetch()}>
          <RefreshCw className={mergeClasses('h-4 w-4', logs.isFetching && 'animate-spin')} aria-hidden />
        </Button>
      </div>
      <AuditLogTable
        rows={rows}
        loading={logs.isLoading}
        error={logs.error}
        errorTitle="Error loading reservation audit logs"
        emptyText="No reservation audit logs found for the selected filters"
        expanded={expanded}
        onToggle={(id) => setExpanded((open) => (open === id ? null : id))}
        badge={reservationBadge}
        showEntityType={false}
        idHeading="Reservation ID"
      />
    </div>
  );
}

/** The audit screen; the table-operations log belongs to the tables feature and is handed in. */
export function AuditPage({ tableOperations }: { tableOperations?: ReactNode }) {
  const topBar = useTopBarBottom<HTMLElement>();
  const navigate = useNavigate();
  return (
    <div className="flex h-full flex-col overflow-hidden" data-testid="audit-page">
      <header ref={topBar} className="flex items-center gap-3 border-b px-4 py-3">
        <Button variant="ghost" size="lg" className="h-11 w-11 p-0" aria-label="Back" onClick={() => navigate('/')}>
          <ArrowLeft className="h-5 w-5" aria-hidden />
        </Button>
        <ShieldCheck className="h-6 w-6 text-primary" aria-hidden />
        <h1 className="text-xl font-semibold">Audit Logs</h1>
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto p-4">
        <Tabs defaultValue="system">
          <TabsList>
            <TabsTrigger value="system">System Audit</TabsTrigger>
            <TabsTrigger value="table-ops">Table Operations</TabsTrigger>
            <TabsTrigger value="reservations">Reservations</TabsTrigger>
          </TabsList>
          <TabsContent value="system" className="mt-4">
            <SystemAuditTab />
          </TabsContent>
          <TabsContent value="table-ops" className="mt-4">
            {tableOperations ?? <p className="text-sm text-muted-foreground">This section is not available on this terminal yet.</p>}
          </TabsContent>
          <TabsContent value="reservations" className="mt-4">
            <ReservationAuditTab />
          </TabsContent>
        </Tabs>
      </main>
    </div>
  );
}

export default AuditPage;
