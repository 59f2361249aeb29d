// Counting the drawer by denomination: the rows, the declared total and the breakdown that
// is stored with a close or an amendment.
import { Minus, Plus } from '@/components/ui/icons';
import { Button } from '@/components/ui/button';
import { formatContext, formatCurrency, type Denomination } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';

export type Counts = Record<string, number>;

/** The largest amount a money input may carry; the back end refuses a declaration above it. */
export const MAX_DECLARED_CASH = 10_000_000;

/** Sum of face value times count over the currency's denominations. */
export function declaredTotal(counts: Counts, denominations: readonly Denomination[]): number {
  return denominations.reduce((sum, d) => sum + d.value * (counts[String(d.value)] ?? 0), 0);
}

/** The counted denominations as stored: face value (plain number text) to count; none when nothing was counted. */
export function denominationBreakdown(counts: Counts, denominations: readonly Denomination[]): string | undefined {
  const counted = denominations.filter((d) => (counts[String(d.value)] ?? 0) > 0).map((d) => [String(d.value), counts[String(d.value)]] as const);
  return counted.length > 0 ? JSON.stringify(Object.fromEntries(counted)) : undefined;
}

/** A stored breakdown's pairs, largest face value first; nothing when it is not such an object. */
export function breakdownPairs(text: string | null | undefined): [number, number][] {
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return [];
    return Object.entries(value as Record<string, unknown>)
      .map(([k, v]) => [Number(k), Number(v)] as [number, number])
      .filter(([k, v]) => Number.isFinite(k) && Number.isFinite(v))
      .sort((a, b) => b[0] - a[0]);
  } catch {
    return [];
  }
}

export function VarianceLine({ label, variance }: { label: string; variance: number }) {
  const tone = variance > 0 ? 'text-green-600' : variance < 0 ? 'text-red-600' : '';
  return (
    <div>
      <div className={mergeClasses('flex justify-between font-semibold', tone)}>
        <span>{label}</span>
        <span>
          {variance > 0 ? '+' : ''}
          {formatCurrency(variance)}
        </span>
      </div>
      {variance > 0 && <p className="text-xs text-green-600">Excess cash in drawer</p>}
      {variance < 0 && <p className="text-xs text-red-600">Cash shortage detected</p>}
    </div>
  );
}

export function CashCountRows({ counts, onChange }: { counts: Counts; onChange: (next: Counts) => void }) {
  const symbol = formatContext.displaySymbol;
  // No single denomination can count for more than the largest declaration.
  const set = (d: Denomination, n: number) =>
    onChange({ ...counts, [String(d.value)]: Math.min(Math.floor(MAX_DECLARED_CASH / d.value), Math.max(0, Number.isFinite(n) ? Math.floor(n) : 0)) });
  return (
    <div className="grid gap-1 sm:grid-cols-2">
      {formatContext.denominations.map((d) => {
        const count = counts[String(d.value)] ?? 0;
        const label = `${symbol}${d.label}`;
        return (
          <div key={d.value} className="flex min-w-0 flex-wrap items-center gap-2 rounded border px-2 py-1" data-testid="denomination-row">
            <span className="w-20 shrink-0 text-sm font-medium">
              {label}
              {d.type === 'coin' && <span className="ml-1 text-xs text-muted-foreground">(coin)</span>}
            </span>
            <Button variant="outline" size="icon" className="h-11 w-11" aria-label={`One less ${label}`} onClick={() => set(d, count - 1)}>
              <Minus className="h-4 w-4" />
            </Button>
            <input
              type="number"
              min={0}
              inputMode="numeric"
              aria-label={`Count of ${label}`}
              value={count === 0 ? '' : count}
              placeholder="0"
              onChange={(e) => set(d, Number(e.target.value))}
              className="h-11 w-20 rounded-md border bg-background px-1 text-center"
            />
            <Button variant="outline" size="icon" className="h-11 w-11" aria-label={`One more ${label}`} onClick={() => set(d, count + 1)}>
              <Plus className="h-4 w-4" />
            </Button>
            <span className="ml-auto whitespace-nowrap text-right text-sm tabular-nums">{formatCurrency(d.value * count)}</span>
          </div>
        );
      })}
    </div>
  );
}
