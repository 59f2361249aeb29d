// The stock screens' rules that need no screen: how a stock figure reads, how near an
// expiry date is, and the opening-stock file's reading and row checks.
import type { LocationStock, OpeningStockRow, StockItem } from '@/lib/bindings';

export const fixed2 = (n: number) => n.toFixed(2);

/** A liquor item's bottles: "3 sealed + 1 open (400ml)"; the ml only when known and open bottles exist. */
export function bottlesText(sealed: number | null | undefined, open: number | null | undefined, openMl: number | null | undefined): string {
  const o = open ?? 0;
  const ml = o > 0 && openMl != null ? ` (${Math.round(openMl)}ml)` : '';
  return `${sealed ?? 0} sealed + ${o} open${ml}`;
}

/** The item's whole stock as its list card and the dialogs' heads show it. */
export function stockText(item: Pick<StockItem, 'isLiquor' | 'currentStock' | 'unit' | 'currentSealedBottles' | 'currentOpenBottles' | 'openBottlesTotalMl'>): string {
  return item.isLiquor ? bottlesText(item.currentSealedBottles, item.currentOpenBottles, item.openBottlesTotalMl) : `${fixed2(item.currentStock)} ${item.unit}`;
}

/** The item's stock at one location, as the pickers of the stock dialogs show it. */
export function locationStockText(item: Pick<StockItem, 'isLiquor' | 'unit'>, row: LocationStock | undefined): string {
  if (!item.isLiquor) return `${fixed2(row?.quantity ?? 0)} ${item.unit}`;
  const open = row?.openBottlesCount ?? 0;
  return bottlesText((row?.quantity ?? 0) - open, open, row?.openBottlesTotalMl);
}

/** The last day of the month before `now`'s, as "YYYY-MM-DD" on the local calendar. */
export function lastDayOfPreviousMonth(now: Date): string {
  const d = new Date(now.getFullYear(), now.getMonth(), 0);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export type ExpiryTone = 'expired' | 'week' | 'fortnight' | 'plain';

/** Days from now to the expiry date's local midnight, rounded up, and what colour that earns. */
export function expiryTone(expiryDate: string, now: Date = new Date()): ExpiryTone {
  const [y, m, d] = expiryDate.slice(0, 10).split('-').map(Number);
  const days = Math.ceil((new Date(y, m - 1, d).getTime() - now.getTime()) / 86_400_000);
  if (days <= 0) return 'expired';
  if (days <= 7) return 'week';
  if (days <= 14) return 'fortnight';
  return 'plain';
}

export const EXPIRY_CLASSES: Record<ExpiryTone, string> = {
  expired: 'font-bold text-red-600',
  week: 'text-red-600',
  fortnight: 'text-orange-500',
  plain: '',
};

// ---- Opening stock file ----

export const OPENING_STOCK_TEMPLATE = [
  'name,sku,unit,quantity,cost_per_unit,location,batch_number,batch_expiry',
  'Rice Basmati,SKU-001,kg,50,80,,BATCH-001,2026-12-31',
  'Tomatoes,SKU-002,kg,20,40,Kitchen,,',
].join('\n');

const unquote = (cell: string) => {
  const t = cell.trim();
  return t.length >= 2 && t.startsWith('"') && t.endsWith('"') ? t.slice(1, -1) : t;
};

/** The number a text starts with ("12kg" reads 12), 0 when it starts with none. */
function leadingNumber(text: string): number {
  const n = parseFloat(text);
  return Number.isNaN(n) ? 0 : n;
}

export interface ParsedOpeningRow {
  /** The row's line in the file: its place among the data rows plus 2. */
  line: number;
  row: OpeningStockRow;
  errors: string[];
}

/** The rows of an opening-stock file. A quoted value cannot hold a comma. */
export function parseOpeningStockCsv(text: string): OpeningStockRow[] {
  const lines = text.trim().split('\n');
  if (lines.length < 2) return [];
  const header = lines[0].toLowerCase().split(',').map(unquote);
  const column = (cells: string[], name: string) => {
    const at = header.indexOf(name);
    return at < 0 ? '' : (cells[at] ?? '');
  };
  return lines
    .slice(1)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const cells = line.split(',').map(unquote);
      const optional = (name: string) => column(cells, name) || undefined;
      const row: OpeningStockRow = {
        name: column(cells, 'name'),
        unitName: column(cells, 'unit'),
        quantity: leadingNumber(column(cells, 'quantity')),
        costPerUnit: leadingNumber(column(cells, 'cost_per_unit')),
      };
      const sku = optional('sku');
      const locationName = optional('location');
      const batchNumber = optional('batch_number');
      const batchExpiryDate = optional('batch_expiry');
      return { ...row, ...(sku && { sku }), ...(locationName && { locationName }), ...(batchNumber && { batchNumber }), ...(batchExpiryDate && { batchExpiryDate }) };
    });
}

/** Every check a row fails, in a fixed order. */
export function openingRowErrors(row: OpeningStockRow): string[] {
  const errors: string[] = [];
  if (!row.name.trim()) errors.push('Name is required');
  if (!row.unitName.trim()) errors.push('Unit is required');
  if (!Number.isFinite(row.quantity) || row.quantity <= 0) errors.push('Quantity must be greater than 0');
  if (!Number.isFinite(row.costPerUnit) || row.costPerUnit < 0) errors.push('Cost per unit must be 0 or greater');
  if (row.batchExpiryDate && !/^\d{4}-\d{2}-\d{2}$/.test(row.batchExpiryDate)) errors.push('Batch expiry must be YYYY-MM-DD');
  return errors;
}

export function checkOpeningRows(rows: OpeningStockRow[]): ParsedOpeningRow[] {
  return rows.map((row, i) => ({ line: i + 2, row, errors: openingRowErrors(row) }));
}

// ---- a recipe's cost before it is saved ---------------------------------------------

// The conversions the database is seeded with, by unit symbol; no screen adds others, and
// the back end converts a recipe line only along one of these, so the estimate does too.
const CONVERSIONS: Record<string, number> = { 'g>kg': 0.001, 'kg>g': 1000, 'ml>L': 0.001, 'L>ml': 1000, 'ml>cl': 0.1, 'cl>ml': 10 };

/** `quantity` in `from` expressed in `to`, or null when the two units do not convert. */
export function convertQuantity(quantity: number, from: string, to: string): number | null {
  if (from === to) return quantity;
  const factor = CONVERSIONS[`${from}>${to}`];
  return factor === undefined ? null : quantity * factor;
}

export interface RecipeLineCost {
  /** The line's cost at its stock item's cost, or null when its unit does not convert. */
  cost: number | null;
  /** Why there is no cost: "No conversion from g to pcs". */
  problem?: string;
}

/** A recipe line's cost: its quantity brought into its stock item's unit, times the item's cost. */
export function recipeLineCost(line: { quantity: number; unit: string }, item: Pick<StockItem, 'unit' | 'costPerUnit'> | undefined): RecipeLineCost {
  if (!item) return { cost: 0 };
  const unit = line.unit.trim();
  const quantity = convertQuantity(line.quantity, unit, item.unit);
  if (quantity === null) return { cost: null, problem: `No conversion from ${unit || '(no unit)'} to ${item.unit}` };
  return { cost: quantity * item.costPerUnit };
}

export interface RecipeEstimate {
  total: number;
  /** The problems of the lines left out of the total. */
  problems: string[];
}

export function recipeEstimate(lines: readonly { stockItemId: string; quantity: number; unit: string }[], items: readonly StockItem[]): RecipeEstimate {
  let total = 0;
  const problems: string[] = [];
  for (const line of lines) {
    const { cost, problem } = recipeLineCost(line, items.find((s) => s.id === line.stockItemId));
    if (cost === null) {
      if (problem && !problems.includes(problem)) problems.push(problem);
    } else total += cost;
  }
  return { total, problems };
}
