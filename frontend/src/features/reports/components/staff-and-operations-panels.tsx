// The Reports panel's cancellations, staff, staff sales and reservations for the chosen
// range. Each result is reused for a minute: these are looked at, not watched.
import { useQuery } from '@tanstack/react-query';
import { useState, type ReactNode } from 'react';
import { dayMonthYear } from '@/components/ui/date-field';
import { useAuthStore } from '@/lib/auth/auth-store';
import { formatCurrency, formatDateTime } from '@/lib/format';
import { cancellationKindName } from '@/lib/readable';
import { mergeClasses } from '@/lib/utils';
import type { WaiterPerformanceEntry } from '@/lib/bindings';
import { reportApi } from '../api';
import { failureText } from '../hooks/use-thermal-print';
import { SubTabs } from './sub-tabs';

interface Range {
  startDate: string;
  endDate: string;
}

const FRESH = 60_000;

export function useRangeReport<T>(name: string, range: Range, fetch: () => Promise<T>, enabled = true) {
  const token = useAuthStore((s) => s.token);
  return useQuery({ queryKey: ['reports', name, range.startDate, range.endDate], queryFn: fetch, staleTime: FRESH, enabled: enabled && Boolean(token && range.startDate && range.endDate) });
}

export function Tile({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="rounded-md border p-3">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="text-xl font-semibold tabular-nums">{value}</p>
    </div>
  );
}

export function Table({ head, rows, foot }: { head: string[]; rows: ReactNode[][]; foot?: ReactNode[] }) {
  return (
    <table className="w-full text-sm">
      <thead>
        <tr className="border-b text-left text-muted-foreground">
          {head.map((h) => (
            <th key={h} className="py-1 pr-2 font-medium">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i} className="border-b last:border-b-0">
            {r.map((c, j) => (
              <td key={j} className="py-1 pr-2 tabular-nums">
                {c}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      {foot && (
        <tfoot>
          <tr className="font-semibold">
            {foot.map((c, j) => (
              <td key={j} className="py-1 pr-2">
                {c}
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
}

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-1 rounded-md border p-3">
      <h3 className="text-sm font-semibold">{title}</h3>
      {children}
    </section>
  );
}

const hours = (h: number) => `${h.toFixed(1)}h`;
const when = (t: string | null) => (t ? formatDateTime(t) : '-');

export function CancellationsPanel(range: Range) {
  const report = useRangeReport('cancellations', range, () => reportApi.getCancellationReport(range.startDate, range.endDate)).data;
  if (!report) return null;
  const grouped = (rows: { label: string; count: number; totalAmount: number }[]) => rows.map((r) => [r.label, r.count, formatCurrency(r.totalAmount)]);
  return (
    <div className="space-y-3" data-testid="cancellations-panel">
      <div className="grid grid-cols-2 gap-2">
        <Tile label="Cancellations" value={report.totalCancellations} />
        <Tile label="Revenue Impact" value={formatCurrency(report.totalAmountImpact)} />
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <Block title="By Type">
          <Table head={['Type', 'Count', 'Amount']} rows={grouped(report.byType.map((t) => ({ label: cancellationKindName(t.cancelType), ...t })))} />
        </Block>
        <Block title="By Staff">
          <Table head={['Name', 'Count', 'Amount']} rows={grouped(report.byUser.map((u) => ({ label: u.userName, ...u })))} />
        </Block>
        <Block title="Top Reasons">
          <Table head={['Reason', 'Count', 'Amount']} rows={grouped(report.byReason.map((r) => ({ label: r.reason, ...r })))} />
        </Block>
        <Block title="Daily">
          <Table head={['Date', 'Count', 'Amount']} rows={grouped(report.dailyBreakdown.map((d) => ({ label: dayMonthYear(d.date), ...d })))} />
        </Block>
      </div>
    </div>
  );
}

type StaffView = 'leaderboard' | 'attendance' | 'auth-log' | 'compare';

const STAFF_VIEWS: { id: StaffView; label: string }[] = [
  { id: 'leaderboard', label: 'Leaderboard' },
  { id: 'attendance', label: 'Attendance' },
  { id: 'auth-log', label: 'Auth Log' },
  { id: 'compare', label: 'Compare' },
];

/** The actions the authorization log may be narrowed to, as the command names them. */
export const AUTHORIZATION_ACTIONS = [
  'discount_apply',
  'discount_remove',
  'order_cancel',
  'order_item_void',
  'comp_item',
  'uncomp_item',
  'refund_process',
  'price_override',
  'role_permission_update',
  'user_deactivate',
  'password_reset_admin',
] as const;

const actionLabel = (action: string) => action.replace(/_/g, ' ').replace(/^./, (c) => c.toUpperCase());

export interface ComparedFigure {
  label: string;
  a: string;
  b: string;
  better: 'a' | 'b' | null;
}

/** Two people's figures side by side; the better is the higher, except a quicker kitchen. */
export function compareStaff(a: WaiterPerformanceEntry, b: WaiterPerformanceEntry): ComparedFigure[] {
  const figures: [string, (s: WaiterPerformanceEntry) => number, (v: number) => string, 'higher' | 'lower'][] = [
    ['Orders', (s) => s.totalOrders, String, 'higher'],
    ['Revenue', (s) => s.totalRevenue, formatCurrency, 'higher'],
    ['Avg Order', (s) => s.averageOrderValue, formatCurrency, 'higher'],
    ['Items Sold', (s) => s.itemsSold, String, 'higher'],
    ['KOTs', (s) => s.totalKots, String, 'higher'],
    ['Avg KOT Time', (s) => s.avgKotCompletionMins, (v) => `${v.toFixed(1)} min`, 'lower'],
    ['Discounts', (s) => s.discountsGiven, formatCurrency, 'higher'],
  ];
  return figures.map(([label, value, show, wins]) => {
    const x = value(a);
    const y = value(b);
    const better = x === y ? null : (x > y) === (wins === 'higher') ? 'a' : 'b';
    return { label, a: show(x), b: show(y), better };
  });
}

function StaffCompare({ staff }: { staff: WaiterPerformanceEntry[] }) {
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  if (staff.length < 2) return <p className="text-muted-foreground">Need at least 2 staff members with activity to compare.</p>;
  const a = staff.find((s) => s.userId === first);
  const b = staff.find((s) => s.userId === second);
  const picker = (label: string, value: string, onChange: (id: string) => void) => (
    <label className="flex flex-col gap-1 text-sm">
      {label}
      <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} className="h-11 rounded-md border bg-background px-2">
        <option value="">Select Staff</option>
        {staff.map((s) => (
          <option key={s.userId} value={s.userId}>
            {s.displayName}
          </option>
        ))}
      </select>
    </label>
  );
  const mark = (won: boolean) => mergeClasses('py-1 pr-2 tabular-nums', won && 'rounded bg-green-100 font-semibold text-green-800');
  return (
    <div className="space-y-3" data-testid="staff-compare">
      <div className="grid grid-cols-2 gap-3">
        {picker('Staff A', first, setFirst)}
        {picker('Staff B', second, setSecond)}
      </div>
      {a && b && (
        <table className="w-full text-sm">
          <thead>
            <tr className="border-b text-left text-muted-foreground">
              <th className="py-1 pr-2 font-medium">Figure</th>
              <th className="py-1 pr-2 font-medium">{a.displayName}</th>
              <th className="py-1 pr-2 font-medium">{b.displayName}</th>
            </tr>
          </thead>
          <tbody>
            {compareStaff(a, b).map((f) => (
              <tr key={f.label} className="border-b last:border-b-0">
                <td className="py-1 pr-2">{f.label}</td>
                <td className={mark(f.better === 'a')} data-better={f.better === 'a' || undefined}>
                  {f.a}
                </td>
                <td className={mark(f.better === 'b')} data-better={f.better === 'b' || undefined}>
                  {f.b}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function AuthorizationLogView(range: Range) {
  const [action, setAction] = useState('');
  const token = useAuthStore((s) => s.token);
  const log = useQuery({
    queryKey: ['reports', 'authorizationLog', range.startDate, range.endDate, action],
    queryFn: () => reportApi.getAuthorizationLog(range.startDate, range.endDate, action || null),
    staleTime: FRESH,
    retry: false,
    enabled: Boolean(token && range.startDate && range.endDate),
  });
  const l = log.data;
  return (
    <div className="space-y-3" data-testid="authorization-log">
      <label className="flex items-center gap-2 text-sm">
        Action
        <select aria-label="Action" value={action} onChange={(e) => setAction(e.target.value)} className="h-11 rounded-md border bg-background px-2">
          <option value="">All Actions</option>
          {AUTHORIZATION_ACTIONS.map((a) => (
            <option key={a} value={a}>
              {actionLabel(a)}
            </option>
          ))}
        </select>
      </label>
      {log.isLoading ? (
        <p>Loading...</p>
      ) : log.isError ? (
        <p className="text-red-600">{failureText(log.error) ?? 'Failed to load authorization log'}</p>
      ) : !l ? (
        <p className="text-muted-foreground">No data available</p>
      ) : (
        <>
          <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
            <Tile label="Events" value={l.totalCount} />
            {l.actionSummary.slice(0, 3).map((s) => (
              <Tile key={s.action} label={actionLabel(s.action)} value={s.count} />
            ))}
          </div>
          {l.entries.length === 0 ? (
            <p className="text-muted-foreground">No authorization events in this range</p>
          ) : (
            <Table
              head={['Time', 'Action', 'User', 'Entity', 'Terminal']}
              rows={l.entries.map((e) => [when(e.createdAt), actionLabel(e.action), e.username ?? '-', [e.entityType, e.entityId].filter(Boolean).join(' ') || '-', e.terminalId ?? '-'])}
            />
          )}
        </>
      )}
    </div>
  );
}

export function StaffPanel(range: Range) {
  const allowed = useAuthStore((s) => s.permissions.includes('report:staff'));
  const [view, setView] = useState<StaffView>('leaderboard');
  const ranked = view === 'leaderboard' || view === 'compare';
  const performance = useRangeReport('waiterPerformance', range, () => reportApi.getWaiterPerformance(range.startDate, range.endDate), allowed && ranked);
  const attendance = useRangeReport('attendance', range, () => reportApi.getStaffAttendance(range.startDate, range.endDate), allowed && view === 'attendance');
  if (!allowed) return <p className="text-muted-foreground">You do not have permission to view staff reports.</p>;
  const a = attendance.data;
  return (
    <div className="space-y-3" data-testid="staff-panel">
      <SubTabs label="Staff" options={STAFF_VIEWS} value={view} onChange={setView} />
      {view === 'leaderboard' && performance.data && (
        <Table
          head={['Rank', 'Name', 'Role', 'Orders', 'Revenue', 'Avg Order', 'Items', 'KOTs', 'Avg KOT (min)', 'Discounts']}
          rows={performance.data.staff.map((s) => [s.revenueRank, s.displayName, s.role, s.totalOrders, formatCurrency(s.totalRevenue), formatCurrency(s.averageOrderValue), s.itemsSold, s.totalKots, s.avgKotCompletionMins.toFixed(1), formatCurrency(s.discountsGiven)])}
        />
      )}
      {view === 'compare' && (performance.isLoading ? <p>Loading...</p> : <StaffCompare staff={performance.data?.staff ?? []} />)}
      {view === 'auth-log' && <AuthorizationLogView {...range} />}
      {view === 'attendance' &&
        (attendance.isLoading ? (
          <p>Loading...</p>
        ) : !a ? (
          <p className="text-muted-foreground">No data available</p>
        ) : (
          <>
            <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
              <Tile label="Active Staff" value={a.totalStaffActive} />
              <Tile label="Total Sessions" value={a.totalSessions} />
              <Tile label="Total Hours" value={hours(a.totalHours)} />
              <Tile label="Avg Hours/Staff" value={hours(a.totalStaffActive > 0 ? a.totalHours / a.totalStaffActive : 0)} />
            </div>
            <Table
              head={['Name', 'Role', 'Sessions', 'Hours Logged', 'Days Active', 'First Login', 'Last Activity']}
              rows={a.staff.map((s) => [s.displayName, s.role, s.totalSessions, hours(s.totalHours), s.daysActive, when(s.firstLogin), when(s.lastActivity)])}
            />
          </>
        ))}
    </div>
  );
}

/** The Sales Summary tab's collapsible "Staff Sales", for those who may see staff figures. */
export function StaffSalesSection(range: Range) {
  const allowed = useAuthStore((s) => s.permissions.includes('report:staff'));
  const [open, setOpen] = useState(false);
  const [waiter, setWaiter] = useState('');
  const report = useRangeReport('waiterSales', range, () => reportApi.getWaiterSalesReport(range.startDate, range.endDate), allowed).data;
  if (!allowed) return null;
  const all = report?.waiters ?? [];
  const top = all[0];
  const shown = waiter ? all.filter((w) => w.userId === waiter) : all;
  return (
    <section className="rounded-md border p-3" data-testid="staff-sales">
      <button type="button" className="flex min-h-11 w-full items-center justify-between text-left" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="font-semibold">Staff Sales</span>
        <span className="text-sm text-muted-foreground">{top ? `${all.length} staff, top: ${top.displayName} (${formatCurrency(top.totalRevenue)})` : 'No data'}</span>
      </button>
      {open && (
        <div className="space-y-2 pt-2">
          <select aria-label="Staff" value={waiter} onChange={(e) => setWaiter(e.target.value)} className="h-11 rounded-md border bg-background px-2 text-sm">
            <option value="">All Staff</option>
            {all.map((w) => (
              <option key={w.userId} value={w.userId}>
                {w.displayName}
              </option>
            ))}
          </select>
          {shown.length === 0 ? (
            <p className="text-sm text-muted-foreground">No staff sales data</p>
          ) : (
            <Table
              head={['Name', 'Orders', 'Revenue', 'Avg Value', 'Items', 'Discounts']}
              rows={shown.map((w) => [w.displayName, w.totalOrders, formatCurrency(w.totalRevenue), formatCurrency(w.averageOrderValue), w.itemsSold, formatCurrency(w.discountsGiven)])}
              foot={shown.length > 1 && report ? ['Total', report.summaryTotalOrders, formatCurrency(report.summaryTotalRevenue), '-', report.summaryTotalItems, '-'] : undefined}
            />
          )}
        </div>
      )}
    </section>
  );
}

export function ReservationsPanel(range: Range) {
  const r = useRangeReport('reservations', range, () => reportApi.getReservationReport(range.startDate, range.endDate)).data;
  if (!r) return null;
  return (
    <div className="space-y-3" data-testid="reservations-panel">
      <div className="grid grid-cols-2 gap-2 lg:grid-cols-4">
        <Tile label="Reservations" value={r.totalReservations} />
        <Tile label="No-show Rate" value={`${r.noShowRate.toFixed(1)}%`} />
        <Tile label="Cancellation Rate" value={`${r.cancellationRate.toFixed(1)}%`} />
        <Tile label="Avg Party Size" value={r.avgPartySize.toFixed(1)} />
      </div>
      <div className="grid gap-3 md:grid-cols-2">
        <Block title="By Status">
          <Table head={['Status', 'Count']} rows={r.byStatus.map((s) => [s.status, s.count])} />
        </Block>
        <Block title="Top Cancel Reasons">
          <Table head={['Reason', 'Count']} rows={r.topCancelReasons.map((c) => [c.reason, c.count])} />
        </Block>
      </div>
    </div>
  );
}
