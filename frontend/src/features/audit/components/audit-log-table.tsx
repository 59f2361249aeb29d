import { Fragment } from 'react';
import { Badge } from '@/components/ui/badge';
import { ChevronDown, ChevronRight } from '@/components/ui/icons';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import type { AuditLog } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { humanize, parsedDetails, type BadgeStyle } from '../rules';

function when(createdAt: string): string {
  // Stored as local "YYYY-MM-DD HH:MM:SS.fff"; the browser reads the T form as local time.
  const date = new Date(createdAt.replace(' ', 'T'));
  return Number.isNaN(date.getTime()) ? createdAt : formatDateTime(date);
}

function detailValue(value: unknown): string {
  return value !== null && typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** One audit row; a row whose details read as JSON opens to show them. */
export function AuditLogRow({
  log,
  isExpanded,
  hasDetails,
  details,
  onToggle,
  badge,
  showEntityType,
}: {
  log: AuditLog;
  isExpanded: boolean;
  hasDetails: boolean;
  details: Record<string, unknown> | null;
  onToggle: () => void;
  badge: (action: string) => BadgeStyle;
  showEntityType: boolean;
}) {
  const columns = showEntityType ? 7 : 6;
  return (
    <>
      <TableRow
        className={mergeClasses(hasDetails && 'cursor-pointer')}
        onClick={hasDetails ? onToggle : undefined}
        aria-expanded={hasDetails ? isExpanded : undefined}
        data-testid="audit-row"
      >
        <TableCell className="w-8">
          {hasDetails && (isExpanded ? <ChevronDown className="h-4 w-4" aria-label="Hide details" /> : <ChevronRight className="h-4 w-4" aria-label="Show details" />)}
        </TableCell>
        <TableCell className="whitespace-nowrap">{when(log.createdAt)}</TableCell>
        <TableCell>{log.username ?? '[SYSTEM]'}</TableCell>
        <TableCell>
          <Badge variant={badge(log.action)}>{humanize(log.action)}</Badge>
        </TableCell>
        {showEntityType && <TableCell>{log.entityType ? humanize(log.entityType) : '—'}</TableCell>}
        <TableCell className="max-w-40 truncate font-mono text-xs" title={log.entityId ?? undefined}>
          {log.entityId ?? '—'}
        </TableCell>
        <TableCell>{log.terminalId ?? '—'}</TableCell>
      </TableRow>
      {isExpanded && details && (
        <TableRow>
          <TableCell colSpan={columns} className="bg-muted/40">
            <p className="mb-2 text-sm font-medium">Details</p>
            <dl className="grid grid-cols-2 gap-x-6 gap-y-1 text-sm">
              {Object.entries(details).map(([key, value]) => (
                <div key={key} className="flex gap-2">
                  <dt className="text-muted-foreground">{humanize(key)}:</dt>
                  <dd className="break-all">{detailValue(value)}</dd>
                </div>
              ))}
            </dl>
          </TableCell>
        </TableRow>
      )}
    </>
  );
}

/** The table of a tab: placeholders while loading, the error, the empty text or the rows. */
export function AuditLogTable({
  rows,
  loading,
  error,
  errorTitle,
  emptyText,
  expanded,
  onToggle,
  badge,
  showEntityType,
  idHeading,
}: {
  rows: AuditLog[];
  loading: boolean;
  error: unknown;
  errorTitle: string;
  emptyText: string;
  expanded: string | null;
  onToggle: (id: string) => void;
  badge: (action: string) => BadgeStyle;
  showEntityType: boolean;
  idHeading: string;
}) {
  const columns = showEntityType ? 7 : 6;
  return (
    <div className="rounded-md border">
      <Table>
        <TableHeader>
          <TableRow>
            <TableHead className="w-8" />
            <TableHead>Timestamp</TableHead>
            <TableHead>User</TableHead>
            <TableHead>Action</TableHead>
            {showEntityType && <TableHead>Entity Type</TableHead>}
            <TableHead>{idHeading}</TableHead>
            <TableHead>Terminal</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {loading ? (
            Array.from({ length: 10 }, (_, i) => (
              <TableRow key={i}>
                <TableCell colSpan={columns}>
                  <div className="h-5 animate-pulse rounded bg-muted" />
                </TableCell>
              </TableRow>
            ))
          ) : error ? (
            <TableRow>
              <TableCell colSpan={columns} className="py-8 text-center text-destructive">
                <p className="font-medium">{errorTitle}</p>
                <p className="text-sm">{errorMessage(error)}</p>
              </TableCell>
            </TableRow>
          ) : rows.length === 0 ? (
            <TableRow>
              <TableCell colSpan={columns} className="py-8 text-center text-muted-foreground">
                {emptyText}
              </TableCell>
            </TableRow>
          ) : (
            rows.map((log) => {
              const details = parsedDetails(log.details);
              return (
                <Fragment key={log.id}>
                  <AuditLogRow
                    log={log}
                    isExpanded={expanded === log.id}
                    hasDetails={details !== null}
                    details={details}
                    onToggle={() => onToggle(log.id)}
                    badge={badge}
                    showEntityType={showEntityType}
                  />
                </Fragment>
              );
            })
          )}
        </TableBody>
      </Table>
    </div>
  );
}
