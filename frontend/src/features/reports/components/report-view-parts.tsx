// The pieces every inventory report view is built from: its cached query, the summary card,
// the loading and failure states, and a table that says so when it has no rows.
import { useQuery, type QueryKey, type UseQueryResult } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { Spinner } from '@/components/ui/spinner';
import { useAuthStore } from '@/lib/auth/auth-store';
import { mergeClasses } from '@/lib/utils';
import { INVENTORY_REPORT_FRESH_MS } from '../api';
import { failureText } from '../hooks/use-thermal-print';

/** One report load, run only for a signed-in user and, for a dated report, once both dates are set. */
export function useInventoryReport<T>(key: QueryKey, fetch: () => Promise<T>, dates?: { startDate: string; endDate: string }, staleTime = INVENTORY_REPORT_FRESH_MS) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: key,
    queryFn: fetch,
    staleTime,
    retry: false,
    enabled: Boolean(token) && (!dates || Boolean(dates.startDate && dates.endDate)),
  });
}

export function SummaryCard({ title, value, subtitle, className }: { title: string; value: ReactNode; subtitle?: ReactNode; className?: string }) {
  return (
    <div className={mergeClasses('rounded-lg border bg-card p-4 shadow-sm', className)} role="group" aria-label={title}>
      <p className="text-sm font-medium text-muted-foreground">{title}</p>
      <p className="text-2xl font-bold tabular-nums">{value}</p>
      {subtitle !== undefined && <p className="text-xs text-muted-foreground">{subtitle}</p>}
    </div>
  );
}

const COLUMNS: Record<number, string> = { 2: 'md:grid-cols-2', 3: 'md:grid-cols-3', 4: 'md:grid-cols-4', 5: 'md:grid-cols-5' };

export function CardGrid({ columns, children }: { columns: 2 | 3 | 4 | 5; children: ReactNode }) {
  return <div className={mergeClasses('grid grid-cols-2 gap-3', COLUMNS[columns])}>{children}</div>;
}

export function ViewSpinner({ label }: { label: string }) {
  return (
    <div className="flex justify-center p-8">
      <Spinner className="h-8 w-8" label={label} />
    </div>
  );
}

export function ViewError({ error }: { error: unknown }) {
  return (
    <p className="p-4 text-red-600" role="alert">
      Error: {failureText(error) ?? 'Unknown error'}
    </p>
  );
}

/** A view of one report: the spinner while it loads, its failure text, else what `children` make of it. */
export function Loaded<T>({ query, label, children }: { query: UseQueryResult<T>; label: string; children: (report: T) => ReactNode }) {
  if (query.isLoading) return <ViewSpinner label={label} />;
  if (query.isError) return <ViewError error={query.error} />;
  return query.data === undefined ? null : <>{children(query.data)}</>;
}

export function ReportCard({ title, children, className, label }: { title: ReactNode; children: ReactNode; className?: string; label?: string }) {
  return (
    <Card className={className} role="region" aria-label={label ?? (typeof title === 'string' ? title : undefined)}>
      <CardHeader className="p-4 pb-2">
        <CardTitle className="text-base">{title}</CardTitle>
      </CardHeader>
      <CardContent className="p-4 pt-0">{children}</CardContent>
    </Card>
  );
}

export interface Column {
  head: string;
  /** Figures sit to the right. */
  numeric?: boolean;
}

export function DataTable({ label, columns, rows, empty, rowClass, foot, stickyHead }: {
  label: string;
  columns: (string | Column)[];
  rows: ReactNode[][];
  empty: string;
  rowClass?: (index: number) => string | undefined;
  foot?: ReactNode[];
  stickyHead?: boolean;
}) {
  if (rows.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">{empty}</p>;
  const cols = columns.map((c) => (typeof c === 'string' ? { head: c } : c));
  const align = (c: Column) => (c.numeric ? 'text-right' : 'text-left');
  return (
    <table className="w-full text-sm" aria-label={label}>
      <thead className={stickyHead ? 'sticky top-0 bg-card' : undefined}>
        <tr className="border-b text-muted-foreground">
          {cols.map((c) => (
            <th key={c.head} className={mergeClasses('px-2 py-2 font-medium', align(c))}>
              {c.head}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i} className={mergeClasses('border-b last:border-b-0', rowClass?.(i))}>
            {r.map((cell, j) => (
              <td key={j} className={mergeClasses('px-2 py-2 tabular-nums', align(cols[j] ?? { head: '' }))}>
                {cell}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      {foot && (
        <tfoot>
          <tr className="border-t font-semibold">
            {foot.map((cell, j) => (
              <td key={j} className={mergeClasses('px-2 py-2 tabular-nums', align(cols[j] ?? { head: '' }))}>
                {cell}
              </td>
            ))}
          </tr>
        </tfoot>
      )}
    </table>
  );
}

export function FilterSelect<T extends string>({ label, value, options, onChange }: { label: string; value: T; options: { value: T; label: string }[]; onChange: (value: T) => void }) {
  return (
    <select aria-label={label} className="h-11 rounded-md border bg-background px-2 text-sm" value={value} onChange={(e) => onChange(e.target.value as T)}>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
