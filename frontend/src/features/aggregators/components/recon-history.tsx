// The sessions imported so far, filtered by platform and dates, each opened or deleted here.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Field, selectClass } from '@/components/ui/field';
import { Eye, Plus, Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import { Badge } from '@/components/ui/badge';
import type { AggregatorReconciliation } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useDeleteReconciliation, useReconciliations } from '../hooks/recon-queries';
import { SessionStatusBadge, platformName } from './recon-labels';

function issues(s: AggregatorReconciliation): number {
  return s.mismatchCount + s.missingInPosCount + s.missingInPayoutCount;
}

export function ReconHistory({ onNew, onView }: { onNew: () => void; onView: (id: string) => void }) {
  const [platform, setPlatform] = useState('all');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const list = useReconciliations({ platform: platform === 'all' ? null : platform, startDate: from || null, endDate: to || null });
  const remove = useDeleteReconciliation();

  const askDelete = (s: AggregatorReconciliation) => {
    const question = `Delete reconciliation for ${platformName(s.platform)} (${s.startDate} to ${s.endDate})? This cannot be undone.`;
    if (!window.confirm(question)) return;
    remove.mutate(s.id, {
      onSuccess: () => notify.success('Reconciliation deleted'),
      onError: (e) => notify.error('Failed to delete', { description: errorMessage(e) }),
    });
  };

  const sessions = list.data ?? [];
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-end gap-3">
        <Field id="recon-filter-platform" label="Platform" className="w-44">
          <select id="recon-filter-platform" className={selectClass} value={platform} onChange={(e) => setPlatform(e.target.value)}>
            <option value="all">All platforms</option>
            <option value="zomato">Zomato</option>
            <option value="swiggy">Swiggy</option>
            <option value="generic">Generic</option>
          </select>
        </Field>
        <Field id="recon-filter-from" label="From" className="w-40">
          <Input id="recon-filter-from" type="date" className="h-11" value={from} onChange={(e) => setFrom(e.target.value)} />
        </Field>
        <Field id="recon-filter-to" label="To" className="w-40">
          <Input id="recon-filter-to" type="date" className="h-11" value={to} onChange={(e) => setTo(e.target.value)} />
        </Field>
        <Button className="ml-auto h-11" onClick={onNew}>
          <Plus className="mr-2 h-4 w-4" />
          New Reconciliation
        </Button>
      </div>
      {list.isLoading ? (
        <p className="py-8 text-center text-muted-foreground">Loading...</p>
      ) : list.isError ? (
        <p role="alert" className="py-8 text-center text-destructive">{errorMessage(list.error)}</p>
      ) : sessions.length === 0 ? (
        <div className="space-y-3 py-10 text-center">
          <p className="text-muted-foreground">No reconciliations found</p>
          <Button variant="outline" className="h-11" onClick={onNew}>
            Create your first reconciliation
          </Button>
        </div>
      ) : (
        <Table>
          <TableHeader>
            <TableRow>
              <TableHead>Date Range</TableHead>
              <TableHead>Platform</TableHead>
              <TableHead>Matched</TableHead>
              <TableHead>Issues</TableHead>
              <TableHead>Status</TableHead>
              <TableHead className="text-right">Actions</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {sessions.map((s) => {
              const n = issues(s);
              return (
                <TableRow key={s.id}>
                  <TableCell className="whitespace-nowrap">
                    {s.startDate} – {s.endDate}
                  </TableCell>
                  <TableCell>{platformName(s.platform)}</TableCell>
                  <TableCell>
                    {s.matchedCount}/{s.totalRows}
                  </TableCell>
                  <TableCell>
                    {n > 0 ? (
                      <Badge variant="outline" className="border-transparent bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-100">
                        {n} {n === 1 ? 'issue' : 'issues'}
                      </Badge>
                    ) : (
                      <span className="text-muted-foreground">None</span>
                    )}
                  </TableCell>
                  <TableCell>
                    <SessionStatusBadge status={s.status} />
                  </TableCell>
                  <TableCell className="text-right">
                    <Button variant="ghost" size="icon" className="h-11 w-11" title="View details" aria-label="View details" onClick={() => onView(s.id)}>
                      <Eye className="h-4 w-4" />
                    </Button>
                    <Button
                      variant="ghost"
                      size="icon"
                      className="h-11 w-11 text-destructive"
                      title="Delete"
                      aria-label="Delete"
                      disabled={remove.isPending}
                      onClick={() => askDelete(s)}
                    >
                      <Trash2 className="h-4 w-4" />
                    </Button>
                  </TableCell>
                </TableRow>
              );
            })}
          </TableBody>
        </Table>
      )}
    </div>
  );
}
