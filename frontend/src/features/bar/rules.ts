// The bar screens' figures and texts, kept apart from the screens so that each is tested
// on its own: bottle levels, the wastage threshold and value, quantities, the history's
// rows and the consumption notice.
import type { BarConsumptionResult, BarWastageRecord, StockItem } from '@/lib/bindings';

export const WASTAGE_TYPES = [
  { value: 'spillage', label: 'Spillage', description: 'Accidental spills during service', short: 'Spillage' },
  { value: 'breakage', label: 'Breakage', description: 'Broken bottle (full or partial)', short: 'Breakage' },
  { value: 'comp', label: 'Complimentary', description: 'Given away to guests (comp)', short: 'Comp' },
  { value: 'tasting', label: 'Tasting', description: 'Staff training or quality check', short: 'Tasting' },
  { value: 'expired', label: 'Expired', description: 'Product past expiry date', short: 'Expired' },
  { value: 'other', label: 'Other', description: 'Other reason (specify in notes)', short: 'Other' },
] as const;

export type WastageType = (typeof WASTAGE_TYPES)[number]['value'];

export const wastageTypeOf = (value: string) => WASTAGE_TYPES.find((t) => t.value === value);

/** A bottle's level in whole per cent; an empty initial volume reads 0. */
export function bottleLevel(currentMl: number, initialMl: number): number {
  return initialMl > 0 ? Math.round((currentMl / initialMl) * 100) : 0;
}

/** Fewer than two sealed bottles left is low. */
export const LOW_SEALED_BOTTLES = 2;
export const isLowStock = (item: Pick<StockItem, 'currentSealedBottles'>) => (item.currentSealedBottles ?? 0) < LOW_SEALED_BOTTLES;

/** Litres left of an item: its sealed bottles plus what its open bottles hold. */
export function remainingLitres(item: Pick<StockItem, 'id' | 'currentSealedBottles' | 'bottleSizeMl'>, open: readonly { stockItemId: string; currentMl: number }[]): number {
  const sealed = (item.currentSealedBottles ?? 0) * (item.bottleSizeMl ?? 0);
  const poured = open.filter((b) => b.stockItemId === item.id).reduce((sum, b) => sum + b.currentMl, 0);
  return (sealed + poured) / 1000;
}

/** Few locations: all of them; more: only the bar's (by name), possibly none. */
export function barLocations<L extends { name: string }>(locations: readonly L[]): L[] {
  return locations.length <= 3 ? [...locations] : locations.filter((l) => l.name.toLowerCase().includes('bar'));
}

const DEFAULT_BOTTLE_ML = 750;
const DEFAULT_THRESHOLD = 15;

export type WastageThresholds = Partial<Record<
  'wastageThresholdSpillage' | 'wastageThresholdBreakage' | 'wastageThresholdComp' | 'wastageThresholdTasting' | 'wastageThresholdExpired' | 'wastageThresholdOther',
  number | null
>>;

const THRESHOLD_FIELD: Record<WastageType, keyof WastageThresholds> = {
  spillage: 'wastageThresholdSpillage',
  breakage: 'wastageThresholdBreakage',
  comp: 'wastageThresholdComp',
  tasting: 'wastageThresholdTasting',
  expired: 'wastageThresholdExpired',
  other: 'wastageThresholdOther',
};

/** A number field's text as a number, 0 when it holds none. */
export const fieldNumber = (text: string) => {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
};

const bottleSize = (item: Pick<StockItem, 'bottleSizeMl'>) => (item.bottleSizeMl && item.bottleSizeMl > 0 ? item.bottleSizeMl : DEFAULT_BOTTLE_ML);

export interface ThresholdWarning {
  percent: number;
  threshold: number;
}

/** The share of one bottle that the millilitres make, when it is above the type's threshold. */
export function thresholdWarning(item: Pick<StockItem, 'bottleSizeMl'>, type: WastageType, ml: number, settings: WastageThresholds): ThresholdWarning | null {
  if (ml <= 0) return null;
  const threshold = settings[THRESHOLD_FIELD[type]] ?? DEFAULT_THRESHOLD;
  const percent = (ml / bottleSize(item)) * 100;
  return percent > threshold ? { percent, threshold } : null;
}

export function thresholdWarningText(w: ThresholdWarning, type: WastageType): string {
  const label = wastageTypeOf(type)?.label.toLowerCase() ?? type;
  return ` ${w.percent.toFixed(1)}% of bottle exceeds the ${w.threshold}% threshold for ${label}. This will be flagged for manager review.`;
}

export function wastageEstimate(item: Pick<StockItem, 'bottleSizeMl' | 'costPerUnit'>, ml: number, bottles: number): number {
  const cost = item.costPerUnit ?? 0;
  return (ml / bottleSize(item)) * cost + bottles * cost;
}

/** The first failed check of a wastage entry, in the order the form asks them. */
export function wastageRefusal(f: { stockItemId: string; locationId: string; ml: number; bottles: number; reason: string; type: WastageType; notes: string }): string | null {
  if (!f.stockItemId) return 'Please select a liquor item';
  if (!f.locationId) return 'Please select a location';
  if (f.ml <= 0 && f.bottles <= 0) return 'Enter either quantity in ml or number of bottles';
  if (!f.reason.trim()) return 'Please provide a reason for the wastage';
  if (f.type === 'other' && !f.notes.trim()) return "Notes are required when wastage type is 'Other'";
  return null;
}

const bottlesText = (n: number) => `${n} ${n === 1 ? 'bottle' : 'bottles'}`;

/** "60ml + 1 bottle"; the pending list writes whole millilitres, the history as stored. */
export function wastageQuantity(r: Pick<BarWastageRecord, 'quantityMl' | 'quantityBottles'>, ml: (n: number) => string = (n) => n.toFixed(0)): string {
  const parts = [r.quantityMl > 0 ? `${ml(r.quantityMl)}ml` : '', r.quantityBottles > 0 ? bottlesText(r.quantityBottles) : ''].filter(Boolean);
  return parts.length ? parts.join(' + ') : '-';
}

export interface FoodWastageEntry {
  id: string;
  stockItemName: string;
  quantity: number;
  unit: string;
  estimatedValue: number;
  referenceType: string | null;
  referenceId: string | null;
  reason: string | null;
  createdAt: string;
}

export type HistorySource = 'all' | 'bar' | 'food';

export interface HistoryRow {
  key: string;
  createdAt: string;
  item: string;
  source: 'Bar' | 'Food';
  type: string;
  quantity: string;
  value: number;
  reason: string;
  status: string;
}

const asTime = (text: string) => {
  const t = new Date(text).getTime();
  return Number.isNaN(t) ? 0 : t;
};

export function historyRows(bar: readonly BarWastageRecord[], food: readonly FoodWastageEntry[], source: HistorySource): HistoryRow[] {
  const rows: HistoryRow[] = [];
  if (source !== 'food') {
    for (const r of bar) {
      rows.push({
        key: `bar-${r.id}`,
        createdAt: r.createdAt,
        item: r.stockItemName || r.stockItemId,
        source: 'Bar',
        type: r.wastageType,
        quantity: wastageQuantity(r, String),
        value: r.estimatedValue,
        reason: r.reason,
        status: r.status,
      });
    }
  }
  if (source !== 'bar') {
    for (const f of food) {
      rows.push({
        key: `food-${f.id}`,
        createdAt: f.createdAt,
        item: f.stockItemName,
        source: 'Food',
        type: f.referenceType || 'Food Wastage',
        quantity: `${f.quantity} ${f.unit}`,
        value: f.estimatedValue,
        reason: f.reason ?? '',
        status: f.referenceId || 'pending',
      });
    }
  }
  return rows.sort((a, b) => asTime(b.createdAt) - asTime(a.createdAt));
}

const STATUS_LABELS: Record<string, string> = { approved: 'Approved', pending: 'Pending', rejected: 'Rejected', auto: 'Auto' };
export const statusLabel = (status: string) => STATUS_LABELS[status] ?? status;

export interface ConsumptionNotice {
  kind: 'success' | 'warning' | 'info';
  title: string;
  description: string;
  duration: number;
}

/** The kitchen display's notice of one bar consumption, or null when nothing happened. */
export function consumptionNotice(r: Pick<BarConsumptionResult, 'totalMlDeducted' | 'pours' | 'itemsSkipped' | 'skippedReasons'>): ConsumptionNotice | null {
  if (r.totalMlDeducted > 0) {
    const pours = r.pours.length;
    const summary = `${r.totalMlDeducted.toFixed(0)}ml from ${pours === 1 ? '1 bottle' : `${pours} bottles`}`;
    if (r.itemsSkipped > 0) return { kind: 'warning', title: 'Bar stock partially deducted', description: `${summary}. ${r.itemsSkipped} item(s) skipped.`, duration: 5000 };
    return { kind: 'success', title: 'Bar stock deducted', description: summary, duration: 3000 };
  }
  if (r.itemsSkipped > 0) {
    const reasons = r.skippedReasons.slice(0, 2).join(', ') + (r.skippedReasons.length > 2 ? '...' : '');
    return { kind: 'info', title: 'No bar stock deducted', description: `${r.itemsSkipped} item(s) skipped: ${reasons}`, duration: 4000 };
  }
  return null;
}

/** The local date `days` before `from`, as year-month-day. */
export function daysBefore(from: Date, days: number): Date {
  const d = new Date(from);
  d.setDate(d.getDate() - days);
  return d;
}

/** A count's status as a badge reads it: the first "_" as a space. */
export const countStatusText = (status: string) => status.replace('_', ' ');

/** What a tenths level of a bottle holds, and how far that is from the book. */
export function openCountVariance(level: number, sizeMl: number, currentMl: number): { actualMl: number; varianceMl: number; percent: number } {
  const actualMl = (level / 10) * sizeMl;
  const varianceMl = actualMl - currentMl;
  return { actualMl, varianceMl, percent: currentMl === 0 ? 0 : (varianceMl / currentMl) * 100 };
}

/** "+12 ml" for a surplus, "-30 ml" for a shortage. */
export const signedMl = (ml: number) => `${ml > 0 ? '+' : ''}${Math.round(ml)} ml`;

export const CONSUMPTION_TYPES = [
  { value: 'peg', label: 'Peg (Single Serve)' },
  { value: 'cocktail', label: 'Cocktail' },
] as const;

export const consumptionLabel = (value: string) => CONSUMPTION_TYPES.find((t) => t.value === value)?.label ?? value;

export const recipeTotalMl = (ingredients: readonly { quantityMl: number }[]) => ingredients.reduce((sum, i) => sum + i.quantityMl, 0);

/** Why a row cannot be added to a recipe, or null. */
export function ingredientRefusal(stockItemId: string, quantityText: string, rows: readonly { stockItemId: string }[]): string | null {
  if (!stockItemId) return 'Select a liquor item';
  const quantity = parseFloat(quantityText);
  if (!Number.isFinite(quantity) || quantity <= 0) return 'Enter a valid quantity';
  if (rows.some((r) => r.stockItemId === stockItemId)) return 'This item is already added';
  return null;
}
