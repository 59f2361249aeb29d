// What the excise register panel shows of a day's register: which rows, their totals, and
// which rows fail to balance. The files share the row choice, so screen and paper agree.
import type { ExciseRegister, ExciseRegisterRow } from './export/stock-records';
import { registerRows } from './export/bar';

export interface RegisterView {
  search: string;
  /** A category name, or '' for all. */
  category: string;
}

export function shownRows(register: ExciseRegister, { search, category }: RegisterView): ExciseRegisterRow[] {
  const needle = search.trim().toLowerCase();
  return registerRows(register).filter((r) => (!needle || r.brandName.toLowerCase().includes(needle)) && (!category || r.categoryName === category));
}

/** The distinct non-empty category names in the order the rows first give them. */
export function registerCategories(register: ExciseRegister): string[] {
  return [...new Set(register.items.map((r) => r.categoryName).filter((c): c is string => Boolean(c)))];
}

export interface RegisterTotals {
  openingBl: number;
  receiptBl: number;
  salesBl: number;
  wastageBl: number;
  closingBl: number;
}

export function registerTotals(rows: readonly ExciseRegisterRow[]): RegisterTotals {
  const sum = (pick: (r: ExciseRegisterRow) => number) => rows.reduce((total, r) => total + pick(r), 0);
  return {
    openingBl: sum((r) => r.openingBl),
    receiptBl: sum((r) => r.receiptBl),
    salesBl: sum((r) => r.salesBl),
    wastageBl: sum((r) => r.wastageBl),
    closingBl: sum((r) => r.closingBl),
  };
}

// Pours are measured by hand, so a few millilitres of drift a day is expected; more than
// this means stock moved without a record.
const BALANCE_TOLERANCE_ML = 10;

export function unbalanced(r: ExciseRegisterRow): boolean {
  return Math.abs(r.openingTotalMl + r.receiptMl - r.salesTotalMl - r.wastageTotalMl - r.closingTotalMl) > BALANCE_TOLERANCE_ML;
}
