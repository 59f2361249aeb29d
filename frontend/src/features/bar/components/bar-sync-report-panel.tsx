// The Bar Sync tab of the reports' Liquor report: the sync logs of the period with their
// counters, a status choice and a transfer search, and the items of an opened transfer.
import { Fragment, useMemo, useState } from 'react';
import { Card, CardContent, CardHeader, CardTitle } from '@/components/ui/card';
import { ChevronDown, ChevronRight } from '@/components/ui/icons';
import { Spinner } from '@/components/ui/spinner';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { formatDateTime, localDateKey } from '@/lib/format';
import type { BarTransferSyncLog } from '@/lib/bindings';
import { mergeClasses } from '@/lib/utils';
import { useSyncLogs } from '../bar-sync-queries';
import { SyncItemsTable } from './sync-items-table';

type StatusFilter = 'all' | 'completed' | 'failed';

/** The local calendar date of a stored local date-time, or null when it does not read. */
function syncedDate(syncedAt: string): string | null {
  const parsed = new Date(syncedAt.replace(' ', 'T'));
  return Number.isNaN(parsed.getTime()) ? null : localDateKey(parsed);
}

/** Whether a log passes the search: a leading whole number matches the id exactly, other text any part of it. */
export function matchesTransferSearch(log: Pick<BarTransferSyncLog, 'phpTransferId'>, search: string): boolean {
  if (search === '') return true;
  const leading = /^\s*([+-]?\d+)/.exec(search);
  if (leading) return log.phpTransferId === Number(leading[1]);
  return String(log.phpTransferId).includes(search);
}

export function filterSyncLogs(logs: BarTransferSyncLog[], startDate: string, endDate: string, status: StatusFilter, search: string) {
  return logs.filter((log) => {
    const date = syncedDate(log.syncedAt);
    if (date === null || date < startDate || date > endDate) return false;
    if (status !== 'all' && log.status !== status) return false;
    return matchesTransferSearch(log, search);
  });
}

export function syncCounters(logs: BarTransferSyncLog[]) {
  const completed = logs.filter((l) => l.status === 'completed').length;
  const failed = logs.filter((l) => l.status === 'failed').length;
  const items = logs.reduce((sum, l) => sum + l.itemsProcessed, 0);
  const rate = logs.length === 0 ? 0 : Math.round((completed * 100) / logs.length);
  return { total: logs.length, completed, failed, items, rate };
}

function Counter({ title, value, note }: { title: string; value: number; note: string }) {
  return (
    <Card>
      <CardContent className="p-4">
        <p className="text-sm text-muted-foreground">{title}</p>
        <p className="text-2xl font-bold">{value}</p>
        <p className="text-xs text-muted-foreground">{note}</p>
      </CardContent>
    </Card>
  );
}

export function BarSyncReportPanel({ startDate, endDate }: { startDate: string; endDate: string }) {
  // Every log (-1), not the command's newest 50: the period may lie further back.
  const logs = useSyncLogs(-1);
  const [status, setStatus] = useState<StatusFilter>('all');
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<number | null>(null);
  const shown = useMemo(() => filterSyncLogs(logs.data ?? [], startDate, endDate, status, search), [logs.data, startDate, endDate, status, search]);
  const counters = syncCounters(shown);

  if (logs.isLoading) {
    return (
      <div className="flex justify-center p-8" aria-label="Loading sync history">
        <Spinner />
      </div>
    );
  }
  return (
    <section aria-label="Bar Sync report" className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Counter title="Total Syncs" value={counters.total} note="In selected period" />
        <Counter title="Completed" value={counters.completed} note={`${counters.rate}% success rate`} />
        <Counter title="Failed" value={counters.failed} note="Require attention" />
        <Counter title="Items Processed" value={counters.items} note="Total items synced" />
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <select
          aria-label="Filter by status"
          className="min-h-11 rounded-md border bg-background px-3 text-sm"
          value={status}
          onChange={(e) => setStatus(e.target.value as StatusFilter)}
        >
          <option value="all">All Statuses</option>
          <option value="completed">Completed</option>
          <option value="failed">Failed</option>
        </select>
        <input
          aria-label="Search by Transfer ID"
          placeholder="Search by Transfer ID..."
          className="min-h-11 w-64 rounded-md border bg-background px-3 text-sm"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <span className="text-sm text-muted-foreground">Click on a row to view synced items</span>
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Sync History</CardTitle>
        </CardHeader>
        <CardContent>
          {shown.length === 0 ? (
            <p className="p-4 text-center text-sm text-muted-foreground">No sync history found for the selected filters</p>
          ) : (
            <Table>
              <TableHeader>
                <TableRow>
                  <TableHead className="w-8" aria-label="Open" />
                  <TableHead>Synced At</TableHead>
                  <TableHead>Transfer ID</TableHead>
                  <TableHead>Transfer Date</TableHead>
                  <TableHead>Status</TableHead>
                  <TableHead>Processed</TableHead>
                  <TableHead>Skipped</TableHead>
                  <TableHead>Error</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {shown.map((log) => {
                  const opens = log.itemsProcessed > 0;
                  const isOpen = open === log.phpTransferId;
                  const ok = log.status === 'completed';
                  return (
                    <Fragment key={log.id}>
                      <TableRow
                        className={mergeClasses(opens && 'cursor-pointer', log.status === 'failed' && 'bg-red-50 dark:bg-red-950/30')}
                        onClick={() => opens && setOpen(isOpen ? null : log.phpTransferId)}
                        aria-expanded={opens ? isOpen : undefined}
                      >
                        <TableCell>{opens && (isOpen ? <ChevronDown aria-hidden className="h-4 w-4" /> : <ChevronRight aria-hidden className="h-4 w-4" />)}</TableCell>
                        <TableCell>{formatDateTime(log.syncedAt.replace(' ', 'T'))}</TableCell>
                        <TableCell>{`#${log.phpTransferId}`}</TableCell>
                        <TableCell>{log.transferDate ?? '-'}</TableCell>
                        <TableCell>
                          <span className={mergeClasses('rounded-full px-2 py-0.5 text-xs font-medium', ok ? 'bg-green-100 text-green-800' : 'bg-red-100 text-red-800')}>
                            {ok ? '✓ ' : '✗ '}
                            {log.status}
                          </span>
                        </TableCell>
                        <TableCell>{log.itemsProcessed}</TableCell>
                        <TableCell>{log.itemsSkipped}</TableCell>
                        <TableCell className="max-w-[16rem] truncate" title={log.errorMessage ?? undefined}>
                          {log.errorMessage ?? '-'}
                        </TableCell>
                      </TableRow>
                      {isOpen && (
                        <TableRow>
                          <TableCell colSpan={8} className="bg-muted/40 p-0">
                            <SyncItemsTable phpTransferId={log.phpTransferId} headers="report" />
                          </TableCell>
                        </TableRow>
                      )}
                    </Fragment>
                  );
                })}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
    </section>
  );
}
