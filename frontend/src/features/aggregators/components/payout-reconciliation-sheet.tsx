// The payout reconciliation sheet: the session history, the new-session wizard and one
// session's detail. Closing it returns to the history once it has slid away.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ArrowLeft } from '@/components/ui/icons';
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from '@/components/ui/sheet';
import { ReconDetail } from './recon-detail';
import { ReconHistory } from './recon-history';
import { ReconWizard } from './recon-wizard';

type View = 'history' | 'new' | 'detail';

const TITLES: Record<View, string> = {
  history: 'Aggregator Reconciliation',
  new: 'New Reconciliation',
  detail: 'Reconciliation Details',
};

// Long enough for the sheet's closing slide.
const RESET_AFTER_CLOSE_MS = 300;

export function PayoutReconciliationSheet({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [view, setView] = useState<View>('history');
  const [selected, setSelected] = useState<string | null>(null);
  const reset = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (open) {
      if (reset.current) clearTimeout(reset.current);
      return;
    }
    reset.current = setTimeout(() => {
      setView('history');
      setSelected(null);
    }, RESET_AFTER_CLOSE_MS);
    return () => {
      if (reset.current) clearTimeout(reset.current);
    };
  }, [open]);

  const show = (id: string) => {
    setSelected(id);
    setView('detail');
  };

  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" className="w-full overflow-y-auto sm:max-w-3xl">
        <SheetHeader className="flex-row items-center gap-2 space-y-0 pr-10">
          {view !== 'history' && (
            <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Back" onClick={() => setView('history')}>
              <ArrowLeft className="h-4 w-4" />
            </Button>
          )}
          <SheetTitle>{TITLES[view]}</SheetTitle>
          <SheetDescription className="sr-only">Payout reports of the delivery platforms against the POS orders</SheetDescription>
        </SheetHeader>
        <div className="mt-4">
          {view === 'history' && <ReconHistory onNew={() => setView('new')} onView={show} />}
          {view === 'new' && <ReconWizard onDone={show} onCancel={() => setView('history')} />}
          {view === 'detail' && selected && <ReconDetail id={selected} />}
        </div>
      </SheetContent>
    </Sheet>
  );
}
