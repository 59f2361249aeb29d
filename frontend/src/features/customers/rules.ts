// The customer and credit screens' rules, kept free of React so that they can be tested alone.
import { counted } from '@/lib/format';

export const PAGE_SIZE = 50;
export const SORT_KEYS = ['name', 'totalOrders', 'totalSpent', 'lastOrderAt', 'createdAt'] as const;
export type SortKey = (typeof SORT_KEYS)[number];
export type SortOrder = 'asc' | 'desc';

export interface ListParams {
  page: number;
  search: string;
  sortBy: SortKey;
  sortOrder: SortOrder;
}

/** The customers page's state as its address holds it, every value put in range. */
export function readListParams(query: URLSearchParams): ListParams {
  const raw = Number.parseInt(query.get('page') ?? '', 10);
  const page = Number.isNaN(raw) ? 1 : Math.min(10_000, Math.max(1, raw));
  const search = (query.get('search') ?? '').trim().slice(0, 100);
  const sort = query.get('sortBy') ?? '';
  const sortBy = (SORT_KEYS as readonly string[]).includes(sort) ? (sort as SortKey) : 'name';
  const sortOrder: SortOrder = query.get('sortOrder') === 'desc' ? 'desc' : 'asc';
  return { page, search, sortBy, sortOrder };
}

/** The pager's buttons: 1, the last page and current ± 1, with "..." over every gap. */
export function pagerItems(current: number, pages: number): (number | '...')[] {
  const wanted = new Set([1, pages, current - 1, current, current + 1].filter((p) => p >= 1 && p <= pages));
  const sorted = [...wanted].sort((a, b) => a - b);
  const out: (number | '...')[] = [];
  sorted.forEach((p, i) => {
    if (i > 0 && p - sorted[i - 1] > 1) out.push('...');
    out.push(p);
  });
  return out;
}

export const pageCount = (total: number) => Math.ceil(total / PAGE_SIZE);

/** "Today", "Yesterday", "3 days ago", "1 week ago", "1 month ago", "2 years ago" or "Never". */
export function lastVisitText(lastOrderAt: string | null | undefined, now: number = Date.now()): string {
  if (!lastOrderAt) return 'Never';
  const days = Math.floor((now - new Date(lastOrderAt).getTime()) / 86_400_000);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${counted(days, 'day')} ago`;
  if (days < 30) return `${counted(Math.floor(days / 7), 'week')} ago`;
  if (days < 365) return `${counted(Math.floor(days / 30), 'month')} ago`;
  return `${counted(Math.floor(days / 365), 'year')} ago`;
}

/** A ten-digit number as "987 654 3210"; anything else unchanged. */
export function formatPhone(phone: string): string {
  return /^\d{10}$/.test(phone) ? `${phone.slice(0, 3)} ${phone.slice(3, 6)} ${phone.slice(6)}` : phone;
}

/** What a phone field keeps of what is typed: digits, ten at most. */
export const phoneDigits = (text: string) => text.replace(/\D/g, '').slice(0, 10);

function phoneProblem(phone: string): string | null {
  if (phone === '') return 'Phone number is required';
  if (phone.replace(/\D/g, '').length !== 10) return 'Phone must be 10 digits';
  if (!/^[6-9]/.test(phone)) return 'Phone must start with 6, 7, 8, or 9';
  return null;
}

/** The customer dialog's checks in new mode: name first, then the phone. */
export function newCustomerProblem(name: string, phone: string): string | null {
  if (name.trim() === '') return 'Name is required';
  return phoneProblem(phone);
}

/** The quick new-customer dialog's checks: phone empty, name empty, then the rest of the phone. */
export function quickCustomerProblem(name: string, phone: string): string | null {
  if (phone === '') return 'Phone number is required';
  if (name.trim() === '') return 'Name is required';
  return phoneProblem(phone);
}

export interface CreditForm {
  creditEnabled: boolean;
  useDefaultLimit: boolean;
  customLimit: string;
}

export function creditFormOf(customer: { creditEnabled: boolean; creditLimit: number | null }): CreditForm {
  return {
    creditEnabled: customer.creditEnabled,
    useDefaultLimit: customer.creditLimit === null,
    customLimit: customer.creditLimit === null ? '' : String(customer.creditLimit),
  };
}

/** The limit the dialog saves: none for the default, else the number typed (0 when none). */
export function customLimitOf(form: CreditForm): number | undefined {
  if (form.useDefaultLimit) return undefined;
  const n = Number.parseFloat(form.customLimit);
  return Number.isNaN(n) ? 0 : n;
}

export function creditSettingsChanged(customer: { creditEnabled: boolean; creditLimit: number | null }, form: CreditForm): boolean {
  if (form.creditEnabled !== customer.creditEnabled) return true;
  if (form.useDefaultLimit) return customer.creditLimit !== null;
  return customer.creditLimit === null || customLimitOf(form) !== customer.creditLimit;
}

export const CREDIT_TOLERANCE = 0.01;
/** An amount that may be paid against `balance`: above 0 and at most the balance + 0.01. */
export const payableAgainst = (amount: number, balance: number) => amount > 0 && amount <= balance + CREDIT_TOLERANCE + 1e-9;

/** The share of the limit used, capped at 100, and its colour band. */
export function utilisation(balance: number, limit: number): { percent: number; band: 'red' | 'yellow' | 'green' } | null {
  if (!(limit > 0 && balance > 0)) return null;
  const percent = Math.min(100, (balance / limit) * 100);
  return { percent, band: percent > 80 ? 'red' : percent > 60 ? 'yellow' : 'green' };
}

/** The end-of-batch message, or an error when nothing went through. */
export function batchOutcome(succeeded: number, failed: number): { kind: 'success' | 'error'; text: string } {
  if (succeeded === 0) return { kind: 'error', text: 'All payments failed' };
  const head = `${counted(succeeded, 'payment')} recorded`;
  return { kind: 'success', text: failed > 0 ? `${head}, ${failed} failed` : head };
}

/** Whether a statement row may be voided: not a void or reversal, and not voided itself. */
export function voidable(entry: { transactionType: string; notes: string | null }): boolean {
  return entry.transactionType !== 'void' && entry.transactionType !== 'reversal' && !isVoided(entry);
}
export const isVoided = (entry: { notes: string | null }) => (entry.notes ?? '').includes('[void_of:');

/** A local date as "YYYY-MM-DD", `daysBack` days before `from`. */
export function localDate(daysBack = 0, from: Date = new Date()): string {
  const d = new Date(from.getFullYear(), from.getMonth(), from.getDate() - daysBack);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** A manager PIN as its fields take it: 4 to 6 digits. */
export const pinComplete = (pin: string) => /^\d{4,6}$/.test(pin);
