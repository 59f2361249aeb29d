// How numbers, dates and texts read in exported report files. Files are read by accountants
// and re-imported by other programs, so the forms are fixed here once rather than taken from
// the screen's locale formatting.
import { plainCurrencySymbol } from '@/lib/format';

/** Rounds half up at `digits` decimals, through the decimal text so 2.345 rounds to 2.35. */
export function roundHalfUp(value: number, digits = 2): number {
  if (!Number.isFinite(value)) return 0;
  const shifted = Math.round(Number(`${value}e${digits}`));
  const back = Number(`${shifted}e-${digits}`);
  return Number.isFinite(back) ? back : Math.round(value * 10 ** digits) / 10 ** digits;
}

/** A spreadsheet money cell: a number with at most two decimals. */
export const workbookAmount = (value: number | null | undefined): number => roundHalfUp(value ?? 0, 2);
export const workbookOneDecimal = (value: number | null | undefined): number => roundHalfUp(value ?? 0, 1);

/** The symbol PDF documents print before an amount: the standard fonts have no rupee sign. */
export const documentSymbol = plainCurrencySymbol;

export interface MoneyStyle {
  currency: string;
  locale: string;
}

/** A PDF amount: the document symbol, the locale's grouping and exactly two decimals; a sign before the symbol, as on paper. */
export function documentAmount(value: number | null | undefined, style: MoneyStyle): string {
  const rounded = roundHalfUp(value ?? 0, 2);
  const digits = Math.abs(rounded).toLocaleString(style.locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  return `${rounded < 0 ? '-' : ''}${documentSymbol(style.currency)}${digits}`;
}

/** A CSV amount: two decimals, no grouping, no symbol. */
export const csvAmount = (value: number | null | undefined): string => roundHalfUp(value ?? 0, 2).toFixed(2);

export const percentage = (value: number | null | undefined, digits = 1): string => `${roundHalfUp(value ?? 0, digits).toFixed(digits)}%`;

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "2026-03-07" (or "2026-3-7") as "07 Mar 2026"; any other text is left as it is. */
export function reportDate(text: string): string {
  const parts = text.split('-');
  if (parts.length !== 3) return text;
  const [year, month, day] = parts;
  const name = MONTHS[Number(month) - 1];
  if (!name || !/^\d+$/.test(day) || !/^\d+$/.test(year)) return text;
  return `${day.padStart(2, '0')} ${name} ${year}`;
}

export const period = (start: string, end: string): string => `${reportDate(start)} to ${reportDate(end)}`;

/** A PDF heading's period: the dates as given, the day alone when both are one. */
export const pdfPeriod = (start: string, end: string): string => (start === end ? start : `${start} to ${end}`);

const two = (n: number) => String(n).padStart(2, '0');

/** The moment a file was made, "14 Mar 2026, 19:05" in local time. */
export function generatedStamp(now: Date = new Date()): string {
  return `${two(now.getDate())} ${MONTHS[now.getMonth()]} ${now.getFullYear()}, ${two(now.getHours())}:${two(now.getMinutes())}`;
}

/** A CSV field of free text: quoted when it holds a comma, a line feed or a quote. */
export function csvEscape(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '';
  if (!/[",\n]/.test(value)) return value;
  return `"${value.replace(/"/g, '""')}"`;
}

/** The GSTN return's date form: "2026-03-07" as "07-03-2026". */
export function returnDate(text: string): string {
  const parts = text.split('-');
  if (parts.length !== 3) return text;
  return `${parts[2]}-${parts[1]}-${parts[0]}`;
}

/** A moment's calendar date where the till stands, "YYYY-MM-DD". */
export const calendarDate = (when: Date): string => `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())}`;

/** A timestamp's calendar date where the till stands; its first ten characters when unreadable. */
export function localDate(timestamp: string): string {
  const when = new Date(timestamp);
  return Number.isNaN(when.getTime()) ? timestamp.slice(0, 10) : calendarDate(when);
}

/** Millilitres as litres: "12.750L". */
export const litres = (ml: number | null | undefined): string => `${((ml ?? 0) / 1000).toFixed(3)}L`;

/** Bulk litres, three decimals. */
export const bulkLitres = (value: number | null | undefined): string => (value ?? 0).toFixed(3);

/** Whole bottles and loose millilitres: "3 btl +250ml", "-" for none. */
export function bottlesPlusMl(bottles: number, ml: number): string {
  const rest = Math.round(ml);
  if (bottles <= 0 && rest <= 0) return '-';
  return [bottles > 0 ? `${bottles} btl` : '', rest > 0 ? `+${rest}ml` : ''].filter(Boolean).join(' ');
}

/** Stock held in millilitres as whole bottles of `sizeMl` and the rest. */
export function bottlesAndMl(totalMl: number, sizeMl: number): string {
  const size = sizeMl > 0 ? sizeMl : 750;
  const total = Math.max(totalMl, 0);
  const bottles = Math.floor(total / size);
  return bottlesPlusMl(bottles, total - bottles * size);
}

/** A bar's sales as whole bottles and poured millilitres: "2btl+180ml", "-" for none. */
export function barSales(bottleCount: number, pegMl: number): string {
  const ml = Math.round(pegMl);
  if (bottleCount === 0 && ml === 0) return '-';
  return [bottleCount > 0 ? `${bottleCount}btl` : '', ml > 0 ? `${ml}ml` : ''].filter(Boolean).join('+');
}
