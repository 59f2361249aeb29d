// The Waitlist tab: today's walk-in queue, removing a party from it, and adding one with
// its place and expected wait shown before it is added.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Spinner } from '@/components/ui/spinner';
import type { WaitlistEntry } from '@/lib/bindings';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { mergeClasses } from '@/lib/utils';
import { counted } from '@/lib/format';
import { waitlistApi } from '../api';
import { useWaitlist, useWaitlistEstimate } from '../hooks/use-tables';
import { partySizeOk, waitedFor, waitlistStyle, waitlistSummary } from '../table-rules';
import { fieldClass } from './table-dialogs';

const FILTERS: [string, string][] = [
  ['all', 'All'],
  ['waiting', 'Waiting'],
  ['seated', 'Seated'],
  ['cancelled', 'Cancelled'],
  ['expired', 'Expired'],
];

export function WaitlistTab() {
  const client = useQueryClient();
  const [filter, setFilter] = useState('waiting');
  const list = useWaitlist(filter === 'all' ? null : filter);
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<WaitlistEntry>();
  const [busy, setBusy] = useState(false);
  const rows = list.data ?? [];
  let place = 0;

  const remove = async (e: WaitlistEntry) => {
    setBusy(true);
    try {
      await waitlistApi.cancelWaitlistEntry(e.id);
      void client.invalidateQueries({ queryKey: [QUERY_ROOTS.waitlist] });
    } catch (err) {
      console.error(err);
    } finally {
      setBusy(false);
      setRemoving(undefined);
    }
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="font-medium" data-testid="waitlist-summary">
          {waitlistSummary(filter, rows)}
        </span>
        <select aria-label="Waitlist filter" className={mergeClasses(fieldClass, 'w-44')} value={filter} onChange={(e) => setFilter(e.target.value)}>
          {FILTERS.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto overscroll-contain">
        {list.isLoading && <Spinner className="h-6 w-6" />}
        {list.isError && (
          <div className="p-6 text-center">
            <p className="font-semibold text-destructive">Error loading waitlist</p>
            <p className="text-sm">{String((list.error as Error)?.message ?? list.error)}</p>
          </div>
        )}
        {list.isSuccess && rows.length === 0 && (
          <div className="p-6 text-center">
            <p className="font-semibold">No entries</p>
            <p className="text-sm text-muted-foreground">{filter === 'waiting' ? 'The waitlist is empty. Add walk-in customers when tables are full.' : 'No entries match this filter.'}</p>
          </div>
        )}
        {rows.map((e) => {
          const waiting = e.status === 'waiting';
          const style = waitlistStyle(e.status);
          if (waiting) place += 1;
          return (
            <div key={e.id} data-testid="waitlist-card" className="flex items-center gap-3 rounded-lg border p-3">
              {waiting && <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-primary text-lg font-bold text-primary-foreground">{place}</span>}
              <div className="min-w-0 flex-1 text-sm">
                <div className="flex items-center gap-2">
                  <span className="text-base font-semibold">{e.customerName}</span>
                  <span className={mergeClasses('rounded px-2 py-0.5 text-xs font-semibold', style.badge)}>{style.label}</span>
                </div>
                <div className="text-muted-foreground">
                  Party of {e.partySize}
                  {e.customerPhone ? ` · ${e.customerPhone}` : ''} · {waitedFor(e.createdAt)}
                </div>
                {waiting && e.quotedWaitMinutes != null && <div>Est. wait: ~{e.quotedWaitMinutes} min</div>}
                {e.notes && <div className="italic">{e.notes}</div>}
              </div>
              {waiting && (
                <Button variant="outline" className="h-11 text-destructive" onClick={() => setRemoving(e)}>
                  Cancel
                </Button>
              )}
            </div>
          );
        })}
      </div>
      <div className="border-t pt-3">
        <Button className="h-11" onClick={() => setAdding(true)}>
          + Add to Waitlist
        </Button>
      </div>
      <AddToWaitlistDialog open={adding} onClose={() => setAdding(false)} />
      <ConfirmDialog
        open={Boolean(removing)}
        onClose={() => setRemoving(undefined)}
        title="Remove from Waitlist"
        description={removing ? `Remove ${removing.customerName} (party of ${removing.partySize}) from the waitlist?` : ''}
        confirmText="Remove"
        variant="destructive"
        loading={busy}
        onConfirm={() => removing && void remove(removing)}
      />
    </div>
  );
}

function AddToWaitlistDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const client = useQueryClient();
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [size, setSize] = useState('2');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  const party = /^\s*\d+\s*$/.test(size) ? Number(size) : 0;
  const estimate = useWaitlistEstimate(open ? party : 0);

  const close = () => {
    setName('');
    setPhone('');
    setSize('2');
    setNotes('');
    setError(undefined);
    onClose();
  };
  const add = async () => {
    if (!name.trim()) return setError('Customer name is required');
    if (!partySizeOk(size)) return setError('Party size must be between 1 and 50');
    setBusy(true);
    setError(undefined);
    try {
      await waitlistApi.addToWaitlist({ customerName: name.trim(), customerPhone: phone.trim() || undefined, partySize: Number(size), notes: notes.trim() || undefined });
      void client.invalidateQueries({ queryKey: [QUERY_ROOTS.waitlist] });
      close();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  const label = (id: string, text: string) => (
    <label htmlFor={id} className="text-sm font-medium">
      {text}
    </label>
  );
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Add to Waitlist</DialogTitle>
          <DialogDescription>Add a walk-in party to the waitlist.</DialogDescription>
        </DialogHeader>
        <div className="space-y-3">
          <div className="space-y-1">
            {label('wl-name', 'Customer Name *')}
            <input id="wl-name" autoFocus className={fieldClass} placeholder="e.g. Priya Sharma" value={name} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="space-y-1">
            {label('wl-phone', 'Phone (optional)')}
            <input id="wl-phone" type="tel" className={fieldClass} placeholder="e.g. 9876543210" value={phone} onChange={(e) => setPhone(e.target.value)} />
          </div>
          <div className="space-y-1">
            {label('wl-size', 'Party Size')}
            <input id="wl-size" type="number" min={1} max={50} className={fieldClass} value={size} onChange={(e) => setSize(e.target.value)} />
          </div>
          <div className="space-y-1">
            {label('wl-notes', 'Notes (optional)')}
            <input id="wl-notes" className={fieldClass} placeholder="e.g. High chair needed" value={notes} onChange={(e) => setNotes(e.target.value)} />
          </div>
          {party > 0 && estimate.data && (
            <div className="space-y-1 rounded-md border bg-muted p-3 text-sm" data-testid="waitlist-estimate">
              <div>
                Position in queue: <strong>#{estimate.data.position}</strong>
              </div>
              <div>
                Estimated wait: <strong>{estimate.data.estimatedWaitMinutes === 0 ? 'Table available now' : `~${counted(estimate.data.estimatedWaitMinutes, 'minute')}`}</strong>
              </div>
            </div>
          )}
          {error && <p className="text-sm text-destructive">{error}</p>}
        </div>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={close}>
            Cancel
          </Button>
          <Button className="h-11" disabled={busy} onClick={() => void add()}>
            {busy ? 'Adding...' : 'Add to Waitlist'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
