// The first-sync choice after a successful test on a link that never synced: skip every
// transfer the warehouse already holds, or start at a date.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import type { BarTransferSummary } from '@/lib/bindings';
import { localDateKey } from '@/lib/format';
import { notify } from '@/lib/notify';
import { barTransferApi } from '../api';
import { errorText, useDropAfter } from '../bar-sync-queries';

export function HistoricalTransfersDialog({ summary, onClose }: { summary: BarTransferSummary | null; onClose: () => void }) {
  const [page, setPage] = useState<'choice' | 'date'>('choice');
  const [date, setDate] = useState('');
  const [busy, setBusy] = useState(false);
  const dropAfter = useDropAfter();
  const open = summary !== null;

  const close = () => {
    setPage('choice');
    setDate('');
    onClose();
  };

  const skipAll = async () => {
    if (!summary) return;
    setBusy(true);
    try {
      await barTransferApi.setCursor({ cursorId: summary.maxId });
      dropAfter('cursor');
      notify.success('Cursor set to skip all historical transfers', { description: 'Only future transfers will be synced.' });
      close();
    } catch (e) {
      notify.error('Failed to set cursor', { description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  const fromDate = async () => {
    if (!date) {
      notify.error('Please select a date');
      return;
    }
    setBusy(true);
    try {
      const cursorId = await barTransferApi.getCursorForDate(date);
      await barTransferApi.setCursor({ cursorId });
      dropAfter('cursor');
      notify.success('Cursor set successfully', { description: `Transfers on/after ${date} will be synced.` });
      close();
    } catch (e) {
      notify.error('Failed to set cursor', { description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && close()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>Historical Transfers Found</DialogTitle>
          <DialogDescription>
            There are <strong>{summary?.totalTransfers}</strong> existing transfers
            {summary?.oldestDate && summary?.newestDate && (
              <>
                {' from '}
                <strong>{summary.oldestDate}</strong>
                {' to '}
                <strong>{summary.newestDate}</strong>
              </>
            )}
            . Since this is a fresh setup, syncing all historical transfers may duplicate stock that was manually entered as opening balances.
          </DialogDescription>
        </DialogHeader>
        {page === 'choice' ? (
          <div className="flex flex-col gap-3">
            <Button size="lg" className="h-auto flex-col items-start py-3" disabled={busy} onClick={() => void skipAll()}>
              <span>Skip All &amp; Start Fresh (Recommended)</span>
              <span className="text-xs font-normal opacity-80">Only future transfers will be synced</span>
            </Button>
            <Button size="lg" variant="outline" className="h-auto flex-col items-start py-3" onClick={() => setPage('date')}>
              <span>Sync From a Specific Date</span>
              <span className="text-xs font-normal opacity-80">Choose a cutoff date — transfers on/after that date will sync</span>
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            <label className="flex flex-col gap-1 text-sm font-medium">
              Sync transfers on or after:
              <input type="date" className="min-h-11 rounded-md border bg-background px-3" max={localDateKey()} value={date} onChange={(e) => setDate(e.target.value)} />
            </label>
            {summary?.oldestDate && <p className="text-sm text-muted-foreground">{`Oldest transfer: ${summary.oldestDate}`}</p>}
            <div className="flex justify-end gap-2">
              <Button variant="outline" size="lg" onClick={() => setPage('choice')}>
                Back
              </Button>
              <Button size="lg" disabled={busy || !date} onClick={() => void fromDate()}>
                {busy ? 'Setting...' : 'Set & Continue'}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
