// Parts of the kitchen board that the desktop window and the browser mode show alike.
import type { ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { KDS_TABS, emptyTabText, tabBadge, type KdsTab, type OpenTickets } from '../rules';

const NOTHING_OPEN: OpenTickets = { pending: 0, acknowledged: 0, preparing: 0, ready: 0 };

/** The status tabs with their count badges: what the kitchen has open, not what a screen has loaded. */
export function KdsStatusTabs({ open, tab, onTab, className }: { open: OpenTickets; tab: KdsTab; onTab: (t: KdsTab) => void; className?: string }) {
  return (
    <div role="tablist" aria-label="Status" className={mergeClasses('gap-1 rounded-md bg-muted p-1', className)}>
      {KDS_TABS.map((t) => {
        const n = tabBadge(open, t.key);
        return (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            onClick={() => onTab(t.key)}
            className={mergeClasses('flex min-h-10 shrink-0 items-center gap-1 rounded px-3 text-base font-semibold', tab === t.key ? 'bg-background shadow' : 'text-muted-foreground')}
          >
            {t.label}
            {n !== null && <span className="rounded-full bg-primary px-2 text-xs text-primary-foreground">{n}</span>}
          </button>
        );
      })}
    </div>
  );
}

/** What the board shows instead of cards: a failed load, the first load, or no tickets. */
export function KdsBoardNotice({
  state,
  error,
  onRetry,
  stationLabel,
  open = NOTHING_OPEN,
  tab = 'active',
}: {
  state: 'failed' | 'loading' | 'empty';
  error?: unknown;
  onRetry?: () => void;
  stationLabel?: string | null;
  open?: OpenTickets;
  tab?: KdsTab;
}): ReactNode {
  if (state === 'failed') {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 p-8 text-center">
        <p className="text-2xl font-bold">Failed to load KOTs</p>
        <p className="text-muted-foreground">{errorMessage(error)}</p>
        <Button className="h-11" onClick={onRetry}>Retry</Button>
      </div>
    );
  }
  if (state === 'loading') return <div className="flex flex-1 items-center justify-center text-xl text-muted-foreground">Loading KOTs...</div>;
  const text = emptyTabText(open, tab, stationLabel);
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-8 text-center" data-testid="kds-empty">
      <p className="text-2xl font-bold">{text.title}</p>
      <p className="text-muted-foreground">{text.detail}</p>
    </div>
  );
}
