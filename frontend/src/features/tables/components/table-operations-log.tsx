// The log of merges, splits, transfers, covers and notes, read for a period and a kind of
// operation and searched in place.
import { useQuery } from '@tanstack/react-query';
import { Fragment, useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { DatePeriodPicker } from '@/components/ui/date-period-picker';
import { RefreshCw } from '@/components/ui/icons';
import type { SyncTableOperationsAudit } from '@/lib/bindings';
import type { DateRange } from '@/lib/date-periods';
import { counted, formatDateTime, localDateKey } from '@/lib/format';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { mergeClasses } from '@/lib/utils';
import { tableApi } from '../api';
import { operationLabel, searchOperations } from '../table-rules';
import { fieldClass } from './table-dialogs';

const TYPES: [string, string][] = [
  ['merge', 'Merge'],
  ['split', 'Split'],
  ['transfer', 'Transfer'],
  ['update_covers', 'Update Covers'],
  ['update_notes', 'Update Notes'],
];

function parsed(details: string | null): Record<string, unknown> | null {
  if (!details) return null;
  try {
    const v = JSON.parse(details);
    return v && typeof v === 'object' ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function TableOperationsLog() {
  const today = localDateKey();
  const [range, setRange] = useState<DateRange>({ startDate: today, endDate: today });
  const [type, setType] = useState('');
  const [search, setSearch] = useState('');
  const query = useDebouncedValue(search, 300);
  const [open, setOpen] = useState<string | null>(null);
  const filter = { dateFrom: range.startDate, dateTo: range.endDate, operationType: type || undefined, limit: 500 };
  const log = useQuery({
    queryKey: [QUERY_ROOTS.tables, 'opsAudit', filter],
    queryFn: () => tableApi.getTableOperationsAudit(filter) as Promise<SyncTableOperationsAudit[]>,
  });
  const rows = useMemo(() => searchOperations(log.data ?? [], query), [log.data, query]);

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <DatePeriodPicker dateRange={range} onChange={setRange} defaultPreset="today" />
        <select aria-label="Operation" className={mergeClasses(fieldClass, 'w-52')} value={type} onChange={(e) => setType(e.target.value)}>
          <option value="">All Operations</option>
          {TYPES.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
        <div className="relative min-w-60 flex-1">
          <input aria-label="Search" className={fieldClass} placeholder="Search by user, details, reason..." value={search} onChange={(e) => setSearch(e.target.value)} />
          {search && (
            <button type="button" aria-label="Clear search" className="absolute right-1 top-1/2 h-9 w-9 -translate-y-1/2" onClick={() => setSearch('')}>
              ×
            </button>
          )}
        </div>
        {rows.length > 0 && <span className="text-sm text-muted-foreground">{counted(rows.length, 'entry', 'entries')}</span>}
        <Button variant="outline" className="h-11 w-11 p-0" aria-label="Refresh" onClick={() => void log.refetch()}>
          <RefreshCw className={mergeClasses('h-4 w-4', log.isFetching && 'animate-spin')} aria-hidden />
        </Button>
      </div>
      {log.isError ? (
        <div className="p-6 text-center">
          <p className="font-semibold text-destructive">Error loading table operations audit</p>
          <p className="text-sm">{String((log.error as Error)?.message ?? log.error)}</p>
        </div>
      ) : (
        <table className="w-full text-sm">
          <thead>
            <tr className="border-b text-left">
              <th className="w-8" />
              <th className="p-2">Timestamp</th>
              <th className="p-2">User</th>
              <th className="p-2">Operation</th>
              <th className="p-2">Terminal</th>
              <th className="p-2">Reason</th>
            </tr>
          </thead>
          <tbody>
            {log.isLoading &&
              Array.from({ length: 10 }, (_, i) => (
                <tr key={i} className="border-b">
                  <td colSpan={6} className="p-2">
                    <div className="h-5 animate-pulse rounded bg-muted" />
                  </td>
                </tr>
              ))}
            {log.isSuccess && rows.length === 0 && (
              <tr>
                <td colSpan={6} className="p-6 text-center text-muted-foreground">
                  No table operation records found for the selected filters
                </td>
              </tr>
            )}
            {rows.map((r) => {
              const details = parsed(r.details);
              const expanded = open === r.id;
              return (
                <Fragment key={r.id}>
                  <tr className={mergeClasses('border-b', details && 'cursor-pointer hover:bg-muted/50')} onClick={() => details && setOpen(expanded ? null : r.id)}>
                    <td className="p-2">{details ? (expanded ? '▾' : '▸') : ''}</td>
                    <td className="p-2">{formatDateTime(r.createdAt)}</td>
                    <td className="p-2">{r.performedByName ?? '—'}</td>
                    <td className="p-2">
                      <span
                        className={mergeClasses(
                          'rounded px-2 py-0.5 text-xs font-semibold',
                          r.operationType === 'merge' ? 'bg-primary text-primary-foreground' : r.operationType === 'split' ? 'border' : 'bg-secondary text-secondary-foreground',
                        )}
                      >
                        {operationLabel(r.operationType)}
                      </span>
                    </td>
                    <td className="p-2">{r.terminalId ?? '—'}</td>
                    <td className="p-2">{r.reason ?? '—'}</td>
                  </tr>
                  {expanded && details && (
                    <tr className="border-b bg-muted/30">
                      <td />
                      <td colSpan={5} className="p-2">
                        <p className="font-medium">Details</p>
                        <dl className="grid grid-cols-[auto_1fr] gap-x-3">
                          {Object.entries(details).map(([k, v]) => (
                            <Fragment key={k}>
                              <dt>{operationLabel(k)}:</dt>
                              <dd className="break-all">{v !== null && typeof v === 'object' ? JSON.stringify(v) : String(v)}</dd>
                            </Fragment>
                          ))}
                        </dl>
                      </td>
                    </tr>
                  )}
                </Fragment>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}
