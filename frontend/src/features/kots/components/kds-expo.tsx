// The food pass ("/kds?mode=expo"): only the tickets that are ready, longest waiting first,
// each with how long it has waited and a way to mark it picked up. The desktop's expo window
// and a browser at the pass show it alike; each hands it the queue its own way.
import { Button } from '@/components/ui/button';
import { mergeClasses } from '@/lib/utils';
import { headline, typeBadge, waitText, type ExpoEntry, type WaitStatus } from '../rules';
import { KdsLineText } from './kds-card';

const WAIT_STYLE: Record<WaitStatus, { card: string; badge: string; label: string }> = {
  ok: { card: 'border-green-600', badge: 'bg-green-600 text-white', label: 'Waiting' },
  warning: { card: 'border-yellow-500', badge: 'bg-yellow-400 text-yellow-950', label: 'Waiting' },
  critical: { card: 'border-red-600 outline outline-4 outline-red-500/60', badge: 'bg-red-600 text-white', label: 'Waiting too long' },
};

export function ExpoQueue({
  entries,
  busyId,
  onPickup,
}: {
  entries: readonly ExpoEntry[];
  busyId: string | null;
  onPickup: (entry: ExpoEntry) => void;
}) {
  if (entries.length === 0) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 p-10 text-center" data-testid="expo-empty">
        <p className="text-2xl font-bold">Nothing waiting at the pass</p>
        <p className="text-muted-foreground">Tickets appear here as soon as the kitchen marks them ready, longest waiting first.</p>
      </div>
    );
  }
  return (
    <div className="grid grid-cols-1 content-start gap-3 p-3 min-[480px]:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4" data-testid="expo-queue">
      {entries.map((entry) => {
        const { kot } = entry;
        const style = WAIT_STYLE[entry.waitStatus];
        const head = headline(kot) ?? typeBadge(kot);
        return (
          <article
            key={kot.id}
            data-testid="expo-card"
            aria-label={`KOT ${kot.kotNumber} ready`}
            className={mergeClasses('flex min-w-0 flex-col gap-2 rounded-lg border-4 bg-card p-3 text-card-foreground shadow-sm', style.card)}
          >
            <div className="flex flex-wrap items-baseline justify-between gap-2">
              <span className="text-2xl font-black tracking-tight">{kot.kotNumber}</span>
              {head && <span className="text-lg font-bold">{head}</span>}
            </div>
            <div className={mergeClasses('rounded px-2 py-1 text-center text-lg font-bold tabular-nums', style.badge)} data-testid="expo-wait">
              {style.label} {waitText(entry.waitTimeSeconds)}
            </div>
            <ul className="flex flex-col gap-1 border-t pt-2">
              {kot.items.map((item) => (
                <li key={item.id} className="flex items-start gap-2">
                  <KdsLineText item={item} />
                  <span className="shrink-0 text-lg font-bold">x{item.quantity}</span>
                </li>
              ))}
            </ul>
            <Button
              className="mt-auto h-12 bg-green-600 text-base text-white hover:bg-green-700"
              disabled={busyId !== null}
              onClick={() => onPickup(entry)}
            >
              {busyId === kot.id ? 'Confirming...' : 'Picked Up'}
            </Button>
          </article>
        );
      })}
    </div>
  );
}
