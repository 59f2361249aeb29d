// One ticket on the kitchen board, sized to be read across a kitchen.
import type { Kot, KotItem } from '@/lib/bindings';
import { Button } from '@/components/ui/button';
import { Printer, TriangleAlert } from '@/components/ui/icons';
import { mergeClasses } from '@/lib/utils';
import { ALLERGENS, NEXT_STATUS, ageText, capitalize, headline, typeBadge, type Urgency } from '../rules';

const STATUS_CHIP: Record<string, string> = {
  pending: 'bg-yellow-400 text-yellow-950',
  acknowledged: 'bg-blue-500 text-white',
  preparing: 'bg-orange-500 text-white',
  ready: 'bg-green-600 text-white animate-pulse',
  served: 'bg-emerald-600 text-white',
  completed: 'bg-gray-500 text-white',
  cancelled: 'bg-red-600 text-white',
};

const TYPE_BORDER: Record<string, string> = { dine_in: 'border-l-blue-500', takeaway: 'border-l-amber-500', delivery: 'border-l-green-500' };
const TYPE_BADGE: Record<string, string> = { dine_in: 'bg-blue-600', takeaway: 'bg-amber-600', delivery: 'bg-green-600' };
const PLATFORM_BADGE: Record<string, string> = { zomato: 'bg-red-600', swiggy: 'bg-orange-500' };

export interface KdsCardProps {
  kot: Kot;
  minutes: number;
  urgency: Urgency;
  selected: boolean;
  isNew: boolean;
  busy: boolean;
  confirming: boolean;
  recalling: boolean;
  printing: boolean;
  position: number;
  onSelect: () => void;
  onAdvance: () => void;
  onPickup: () => void;
  onRecall: () => void;
  onToggleRush: () => void;
  onPrint: () => void;
  onToggleItem: (itemId: string, done: boolean) => void;
}

/** What a cook reads of one line: the dish, its variant, allergens, every add-on and the note. */
export function KdsLineText({ item, done = false }: { item: KotItem; done?: boolean }) {
  const allergens = (item.allergens ?? []).filter((a) => ALLERGENS[a]);
  return (
    <span className={mergeClasses('flex min-w-0 flex-1 flex-wrap items-baseline gap-x-1 text-base', done && 'line-through opacity-50')}>
      <span className="font-semibold">{item.itemName}</span>
      {item.variantName && <span className="text-muted-foreground">({item.variantName})</span>}
      {allergens.map((a) => (
        <span
          key={a}
          data-testid="kds-allergen"
          className={mergeClasses(
            'inline-flex items-center gap-0.5 self-center rounded border px-1 text-sm font-bold uppercase',
            ALLERGENS[a].warning
              ? 'border-red-600 bg-red-50 text-red-700 dark:bg-red-950/40 dark:text-red-300'
              : 'border-green-700 bg-green-50 text-green-800 dark:bg-green-950/40 dark:text-green-300',
          )}
        >
          {ALLERGENS[a].warning && <TriangleAlert className="h-3.5 w-3.5" aria-hidden="true" />}
          {ALLERGENS[a].name}
        </span>
      ))}
      {(item.addonNames ?? []).map((name, i) => (
        <span key={`${i}-${name}`} data-testid="kds-addon" className="w-full pl-2 text-sm font-semibold text-sky-800 dark:text-sky-300">
          + {name}
        </span>
      ))}
      {item.notes && <span className="w-full rounded bg-amber-100 px-1 text-sm text-amber-900 dark:bg-amber-900/40 dark:text-amber-200">{item.notes}</span>}
    </span>
  );
}

export function KdsCard(p: KdsCardProps) {
  const { kot } = p;
  const rush = kot.priority === 'rush';
  const badge = typeBadge(kot);
  const platform = kot.source && kot.source !== 'pos';
  const head = headline(kot);
  const next = NEXT_STATUS[kot.status];
  const outline = !p.selected && !rush && p.urgency !== 'normal' ? (p.urgency === 'overdue' ? 'outline outline-4 outline-red-500' : 'outline outline-4 outline-yellow-400') : '';
  return (
    <article
      data-testid="kds-card"
      aria-label={`KOT ${kot.kotNumber}`}
      onClick={p.onSelect}
      className={mergeClasses(
        'flex min-w-0 flex-col gap-2 rounded-lg border-2 border-border bg-card p-3 text-card-foreground shadow-sm transition-transform',
        kot.orderType && `border-l-8 ${TYPE_BORDER[kot.orderType] ?? ''}`,
        outline,
        rush && 'kds-rush border-red-600 outline outline-4 outline-red-500/60',
        p.selected && 'scale-[1.02] bg-cyan-50 outline outline-4 outline-cyan-400 dark:bg-cyan-950/40',
        p.isNew && 'kds-new',
      )}
    >
      <div className="flex flex-wrap items-center gap-2">
        {badge && (
          <span
            className={mergeClasses(
              'rounded px-2 py-0.5 text-xs font-bold text-white',
              platform ? PLATFORM_BADGE[kot.source!.toLowerCase()] ?? 'bg-purple-600' : TYPE_BADGE[kot.orderType!] ?? 'bg-gray-600',
            )}
          >
            {badge}
          </span>
        )}
        {rush && <span className="animate-pulse rounded bg-red-600 px-2 py-0.5 text-xs font-black text-white">RUSH</span>}
        {head && <span className="truncate text-lg font-bold">{head}</span>}
        <span className="ml-auto text-xs text-muted-foreground">#{p.position}</span>
      </div>
      <div className="flex items-baseline justify-between gap-2">
        <span className="text-2xl font-black tracking-tight">{kot.kotNumber}</span>
        <span className={mergeClasses('rounded-full px-2 py-0.5 text-sm font-semibold', STATUS_CHIP[kot.status])}>{capitalize(kot.status)}</span>
      </div>
      <div className="flex items-center justify-between text-sm">
        <span className="text-muted-foreground">{capitalize(kot.station)}</span>
        <span
          className={mergeClasses(
            'font-medium',
            p.urgency === 'warning' && 'text-yellow-600 dark:text-yellow-400',
            p.urgency === 'overdue' && 'font-black text-red-600 dark:text-red-400',
          )}
        >
          {ageText(p.minutes)}
        </span>
      </div>
      <ul className="flex flex-col gap-1 border-t pt-2">
        {kot.items.map((item) => {
          const done = item.status === 'completed';
          const body = <KdsLineText item={item} done={done} />;
          return (
            <li key={item.id} className="flex items-start gap-2">
              {kot.status === 'preparing' ? (
                <label className="flex min-h-9 min-w-0 flex-1 cursor-pointer items-start gap-2">
                  <input
                    type="checkbox"
                    className="mt-1 h-5 w-5 shrink-0"
                    checked={done}
                    disabled={p.busy}
                    onClick={(e) => e.stopPropagation()}
                    onChange={(e) => p.onToggleItem(item.id, e.target.checked)}
                  />
                  {body}
                </label>
              ) : (
                body
              )}
              <span className="shrink-0 text-lg font-bold">x{item.quantity}</span>
            </li>
          );
        })}
      </ul>
      <div className="mt-auto flex flex-wrap gap-2 pt-1" onClick={(e) => e.stopPropagation()}>
        {next?.label && (
          <Button className="h-11 flex-1 text-base" disabled={p.busy} onClick={p.onAdvance}>
            {p.busy ? 'Updating...' : next.label}
          </Button>
        )}
        {kot.status === 'ready' && (
          <Button className="h-11 flex-1 bg-green-600 text-base text-white hover:bg-green-700" disabled={p.busy} onClick={p.onPickup}>
            {p.confirming ? 'Confirming...' : 'Picked Up'}
          </Button>
        )}
        {(kot.status === 'completed' || kot.status === 'served') && (
          <Button variant="outline" className="h-11 flex-1" disabled={p.busy} onClick={p.onRecall}>
            {p.recalling ? 'Recalling...' : 'Recall'}
          </Button>
        )}
        {!['completed', 'cancelled', 'ready', 'served'].includes(kot.status) && (
          <Button
            variant={rush ? 'destructive' : 'outline'}
            className="h-11"
            title={rush ? 'Remove Rush' : 'Mark as Rush'}
            disabled={p.busy}
            onClick={p.onToggleRush}
          >
            {rush ? 'Rush!' : 'Rush'}
          </Button>
        )}
        <Button variant="outline" className="h-11" title="Reprint KOT" aria-label="Print" onClick={p.onPrint}>
          {p.printing ? '...' : <Printer className="h-4 w-4" />}
        </Button>
      </div>
    </article>
  );
}
