// How the inventory report views read their reports: the texts of quantities, bottles and
// percentages, the colour of a cost, the liquor register's filters, totals and balance check,
// and the data the charts draw. Kept apart from the components so each rule is tested alone.
import type { FoodCostTrendPoint, LiquorStockItem, StockItem, WastageReasonRow, WastageSourceRow } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { codeLabel } from '@/lib/stock-text';

export const CHART_COLOURS = ['#6366f1', '#f59e0b', '#10b981', '#ef4444', '#8b5cf6', '#ec4899', '#14b8a6', '#f97316', '#3b82f6', '#84cc16'];

// A value that rounds to zero reads "0.0", never "-0.0".
export const oneDecimal = (value: number): string => (Math.abs(value) < 0.05 ? 0 : value).toFixed(1);
export const percentText = (value: number): string => `${oneDecimal(value)}%`;

/** A variance above the target reads with its plus sign. */
export const signedPercent = (value: number): string => `${value > 0 ? '+' : ''}${percentText(value)}`;

/** "stock_in" as "Stock In": the first underscore read as a space, each word capitalised. */
export const movementTypeLabel = (type: string): string => type.replace('_', ' ').replace(/(^|\s)(\S)/g, (_, gap: string, c: string) => gap + c.toUpperCase());

/** The units a list of rows counts in, each once, sorted. */
export const unitsOf = (rows: readonly { unit: string | null | undefined }[]): string[] => [...new Set(rows.map((r) => r.unit ?? '').filter(Boolean))].sort();

const IN_TYPES = new Set(['purchase', 'stock_in', 'opening_stock']);
const OUT_TYPES = new Set(['consumption', 'stock_out', 'sale']);

export interface MovementUnits {
  in: string[];
  out: string[];
  wastage: string[];
  all: string[];
}

/** The units each total of the movement summary adds over, as the summary sorts the kinds. */
export function movementUnits(rows: readonly { movementType: string; unit: string }[]): MovementUnits {
  return {
    in: unitsOf(rows.filter((m) => IN_TYPES.has(m.movementType))),
    out: unitsOf(rows.filter((m) => OUT_TYPES.has(m.movementType))),
    wastage: unitsOf(rows.filter((m) => m.movementType === 'wastage')),
    all: unitsOf(rows),
  };
}

export interface Figure {
  value: string;
  subtitle: string;
}

/**
 * A total of quantities for a card. Kilograms and pieces do not add up: over one unit the total
 * reads in it ("12.5 kg") over `subtitle`; over several, the money value stands in its place
 * (or "—" when there is none) and the subtitle names the units.
 */
export function quantityFigure(quantity: number, units: readonly string[], subtitle: string, money?: number): Figure {
  if (units.length <= 1) return { value: units[0] ? `${oneDecimal(quantity)} ${units[0]}` : oneDecimal(quantity), subtitle };
  return { value: money === undefined ? '—' : formatCurrency(money), subtitle: `Mixed units: ${units.join(', ')}` };
}

export const withSku = (name: string, sku: string | null | undefined): string => (sku ? `${name} (${sku})` : name);

/**
 * What an item's stock is worth at its cost. A liquor item costs by the bottle and its stock counts
 * an open bottle as a whole one, so its value counts the sealed bottles and what the open ones hold.
 */
export const stockValue = (item: StockItem): number => {
  if (!item.isLiquor) return item.currentStock * item.costPerUnit;
  const size = item.bottleSizeMl && item.bottleSizeMl > 0 ? item.bottleSizeMl : 750;
  return (item.currentSealedBottles + (item.openBottlesTotalMl ?? 0) / size) * item.costPerUnit;
};

export type OverviewStatus = 'all' | 'low' | 'healthy';

/** The overview's items: a search on name, SKU and supplier (ignoring case), the item type and the status. */
export function overviewItems(items: readonly StockItem[], search: string, itemType: 'all' | 'liquor' | 'non-liquor', status: OverviewStatus): StockItem[] {
  const needle = search.toLowerCase();
  return items.filter(
    (i) =>
      (needle === '' || [i.name, i.sku ?? '', i.supplierName ?? ''].some((text) => text.toLowerCase().includes(needle))) &&
      (itemType === 'all' || i.isLiquor === (itemType === 'liquor')) &&
      (status === 'all' || i.isLowStock === (status === 'low')),
  );
}

/** "3 (1250ml)": the open bottles, with what they hold when there is anything in them. */
export function openBottlesText(item: Pick<StockItem, 'currentOpenBottles' | 'openBottlesTotalMl'>): string {
  const open = item.currentOpenBottles ?? 0;
  const ml = Math.round(item.openBottlesTotalMl ?? 0);
  return ml > 0 ? `${open} (${ml}ml)` : String(open);
}

/** The first `shown` of a list and how many are left over. */
export function firstOf<T>(list: readonly T[], shown: number): { first: T[]; more: number } {
  return { first: list.slice(0, shown), more: Math.max(0, list.length - shown) };
}

/** The typed target as the food cost command takes it: none for an empty box, or one that is not a percentage from 0 to 100. */
export function targetFrom(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 && value <= 100 ? value : undefined;
}

export type Tone = 'red' | 'yellow' | 'green';

/** A cost against the restaurant's target: over it is red. */
export const costTone = (costPercent: number, target: number): Tone => (costPercent > target ? 'red' : 'green');

/** The category drill-down's fixed bands: above 35 red, 25 to 35 yellow, below green. */
export const drillTone = (percent: number): Tone => (percent > 35 ? 'red' : percent >= 25 ? 'yellow' : 'green');

export const onTimeTone = (percent: number): Tone => (percent >= 80 ? 'green' : percent >= 50 ? 'yellow' : 'red');

export const TONE_CLASS: Record<Tone, string> = { red: 'text-red-600', yellow: 'text-yellow-600', green: 'text-green-600' };

export interface UrgencyBadge {
  text: string;
  variant: 'destructive' | 'secondary' | 'outline';
}

export function urgencyBadge(urgency: string): UrgencyBadge {
  switch (urgency) {
    case 'expired':
      return { text: 'Expired', variant: 'destructive' };
    case 'critical':
      return { text: 'Critical', variant: 'destructive' };
    case 'warning':
      return { text: 'Warning', variant: 'secondary' };
    case 'approaching':
      return { text: 'Approaching', variant: 'outline' };
    default:
      return { text: urgency, variant: 'outline' };
  }
}

// ---- the liquor stock register --------------------------------------------------------

/** A size the register cannot divide by is read as the standard 750 ml bottle. */
const bottleSize = (sizeMl: number) => (sizeMl > 0 ? sizeMl : 750);

/** Whole bottles and loose millilitres: "1 bottle", "2 bottles + 50ml", "50ml", "-" for none. */
export function bottlePair(bottles: number, ml: number): string {
  const whole = Math.trunc(bottles);
  const rest = Math.round(ml);
  const bottleText = whole > 0 ? `${whole} ${whole === 1 ? 'bottle' : 'bottles'}` : '';
  const mlText = rest > 0 ? `${rest}ml` : '';
  if (bottleText && mlText) return `${bottleText} + ${mlText}`;
  return bottleText || mlText || '-';
}

/** Millilitres moved, as the whole bottles of the item's size they make and the rest. */
export function movedPair(ml: number, sizeMl: number): string {
  if (ml === 0) return '-';
  const size = bottleSize(sizeMl);
  const bottles = Math.trunc(ml / size);
  return bottlePair(bottles, ml - bottles * size);
}

export const litresText = (ml: number): string => `${(ml / 1000).toFixed(3)}L`;
const movedLitres = (ml: number) => (ml === 0 ? '-' : litresText(ml));

export type LiquorMode = 'bottles' | 'ml';

export interface LiquorCells {
  opening: string;
  stockIn: string;
  sales: string;
  wastage: string;
  closing: string;
}

export function liquorCells(item: LiquorStockItem, mode: LiquorMode): LiquorCells {
  if (mode === 'ml') {
    return {
      opening: litresText(item.openingTotalMl),
      stockIn: movedLitres(item.stockInMl),
      sales: movedLitres(item.salesMl),
      wastage: movedLitres(item.wastageMl),
      closing: litresText(item.closingTotalMl),
    };
  }
  return {
    opening: bottlePair(item.openingSealedBottles, item.openingOpenMl),
    stockIn: movedPair(item.stockInMl, item.bottleSizeMl),
    sales: movedPair(item.salesMl, item.bottleSizeMl),
    wastage: movedPair(item.wastageMl, item.bottleSizeMl),
    closing: bottlePair(item.closingSealedBottles, item.closingOpenMl),
  };
}

/** The items a search text and a supplier leave; the supplier is matched by its name. */
export function filterLiquorItems(items: LiquorStockItem[], search: string, supplierName: string | null): LiquorStockItem[] {
  const needle = search.trim().toLowerCase();
  return items.filter((i) => i.stockItemName.toLowerCase().includes(needle) && (supplierName === null || i.supplierName === supplierName));
}

export interface LiquorTotals {
  count: number;
  openingMl: number;
  stockInMl: number;
  salesMl: number;
  wastageMl: number;
  closingMl: number;
}

export function liquorTotals(items: LiquorStockItem[]): LiquorTotals {
  const sum = (value: (i: LiquorStockItem) => number) => items.reduce((total, i) => total + value(i), 0);
  return {
    count: items.length,
    openingMl: sum((i) => i.openingTotalMl),
    stockInMl: sum((i) => i.stockInMl),
    salesMl: sum((i) => i.salesMl),
    wastageMl: sum((i) => i.wastageMl),
    closingMl: sum((i) => i.closingTotalMl),
  };
}

/** A row whose movements do not carry its opening to its closing within 10 ml. */
export const liquorUnbalanced = (i: LiquorStockItem): boolean => Math.abs(i.openingTotalMl + i.stockInMl - i.salesMl - i.wastageMl - i.closingTotalMl) > 10;

// ---- chart data ---------------------------------------------------------------------

export interface Slice {
  name: string;
  value: number;
  label: string;
  colour: string;
}

const slice = (name: string, value: number, percentage: number, index: number): Slice => ({
  name,
  value,
  label: `${name} (${oneDecimal(percentage)}%)`,
  colour: CHART_COLOURS[index % CHART_COLOURS.length],
});

export const reasonSlices = (rows: WastageReasonRow[]): Slice[] => rows.map((r, i) => slice(codeLabel(r.reason), r.totalValue, r.percentage, i));

/** The bar's own wastage is named apart; every other source is the kitchen's. */
export const sourceName = (source: string): string => (source === 'bar' ? 'Bar/Liquor' : 'Food');

export const sourceSlices = (rows: WastageSourceRow[]): Slice[] => rows.map((r, i) => slice(sourceName(r.source), r.totalValue, r.percentage, i));

export interface TrendPoint {
  /** The day without its year: "03-07". */
  day: string;
  date: string;
  costPercent: number;
  target: number;
}

export const trendPoints = (trend: FoodCostTrendPoint[], target: number): TrendPoint[] => trend.map((p) => ({ day: p.date.slice(5), date: p.date, costPercent: p.costPercent, target }));

/** Whole-percent ticks from 0 to the first step above every value and the target. */
export function percentTicks(points: TrendPoint[], count = 5): number[] {
  const top = Math.max(1, ...points.map((p) => Math.max(p.costPercent, p.target)));
  const step = Math.max(1, Math.ceil(top / (count - 1)));
  return Array.from({ length: count }, (_, i) => i * step);
}
