// The checks and texts of the cash, shift, settlement and payment-settings screens, kept
// pure so that a test can hold them to their figures without a browser.
import type { ShiftSummary } from '@/lib/bindings';

export const CASH_ENTRY_REASONS = ['Vendor Payment', 'Safe Drop', 'COD Collection', 'Tips', 'Change Fund', 'Petty Cash Expense', 'Other'];

export const SETTLEMENT_METHODS = [
  { value: 'card', label: 'Card' },
  { value: 'upi', label: 'UPI' },
  { value: 'wallet', label: 'Wallet' },
  { value: 'aggregator', label: 'Aggregator' },
];
export const SETTLEMENT_STATUSES = [
  { value: 'pending', label: 'Pending' },
  { value: 'settled', label: 'Settled' },
  { value: 'disputed', label: 'Disputed' },
];
export const ERROR_LEVEL_WARNINGS = ['SETTLED_EXCEEDS_POS', 'TOTAL_EXCEEDS_POS', 'ZERO_POS_AMOUNT', 'FEES_WITHOUT_SETTLED'];

export const round2 = (v: number) => Math.sign(v) * Math.round(Math.abs(v) * 100) / 100;
export const capitalise = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

/** A typed figure; blank or not a number counts as 0 where the screens compute with it. */
export const figure = (text: string) => {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
};

/** Why a cash entry cannot be sent yet, or null. */
export function cashEntryRefusal(amount: string, reason: string): string | null {
  const n = parseFloat(amount);
  if (!Number.isFinite(n) || n <= 0) return 'Please enter a valid amount greater than zero.';
  if (!reason) return 'Please select a reason.';
  return null;
}

/** What the drawer should hold at the close: refunds paid out in cash and cash out leave it. */
export function expectedDrawerCash(s: ShiftSummary): number {
  return s.shift.openingCash + s.cashSales - s.cashRefundTotal + s.cashInTotal - s.cashOutTotal;
}

export function varianceVerdict(variance: number): { suffix: string; short: boolean } {
  if (Math.abs(variance) < 0.01) return { suffix: ' (Balanced)', short: false };
  return variance > 0 ? { suffix: ' (Over)', short: false } : { suffix: ' (Short)', short: true };
}

/** A typed cash count: a number not below zero, or null. */
export function cashCount(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) && n >= 0 ? n : null;
}

export const THRESHOLD_KEYS = ['settlementFeeWarnPctDirect', 'settlementDiffWarnPctDirect', 'settlementFeeWarnPctAggregator', 'settlementDiffWarnPctAggregator'] as const;
export type ThresholdKey = (typeof THRESHOLD_KEYS)[number];

/** The four thresholds as numbers, or the refusal; a blank field is not a number. */
export function parseThresholds(texts: Record<ThresholdKey, string>): { values: Record<ThresholdKey, number> } | { refusal: string } {
  const values = {} as Record<ThresholdKey, number>;
  for (const k of THRESHOLD_KEYS) values[k] = texts[k].trim() === '' ? NaN : Number(texts[k]);
  const all = Object.values(values);
  if (all.some((v) => !Number.isFinite(v) || v < 0)) return { refusal: 'All threshold values must be non-negative numbers.' };
  if (all.some((v) => v > 100)) return { refusal: 'Threshold values cannot exceed 100%.' };
  return { values };
}

export const cardNetworkList = (text: string | null | undefined) =>
  (text ?? '')
    .split(',')
    .map((n) => n.trim())
    .filter(Boolean);

/** The network list after adding a typed name, or the refusal. */
export function addCardNetwork(listed: string[], typed: string): { networks: string[] } | { refusal: string } {
  const name = typed.trim().toLowerCase();
  if (listed.includes(name)) return { refusal: `"${name}" is already in the list.` };
  return { networks: [...listed, name] };
}

export function removeCardNetwork(listed: string[], name: string): { networks: string[] } | { refusal: string } {
  if (listed.length <= 1) return { refusal: 'At least one card network is required.' };
  return { networks: listed.filter((n) => n !== name) };
}

/** A rate dialog's two figures, or the refusal. */
export function rateRefusal(percent: string, fee: string): string | null {
  const p = percent.trim() === '' ? NaN : Number(percent);
  const f = fee.trim() === '' ? NaN : Number(fee);
  if (!Number.isFinite(p) || p < 0 || p > 100) return 'MDR must be between 0 and 100.';
  if (!Number.isFinite(f) || f < 0) return 'Per-transaction fee must be non-negative.';
  return null;
}

export const seededText = (count: number) => `Added ${count} gateway rate${count === 1 ? '' : 's'}.`;

export interface FeeBreakdown {
  ratePercent: number;
  perTxnFee: number;
  txnCount: number;
  rateComponent: number;
  txnComponent: number;
  total: number;
  cardNetwork?: string;
}

/** The expected-fee breakdown that validation returns as text; anything unreadable is ignored. */
export function parseBreakdown(text: string | null | undefined): FeeBreakdown | null {
  if (!text) return null;
  let raw: Record<string, unknown>;
  try {
    raw = JSON.parse(text);
  } catch {
    return null;
  }
  if (!raw || typeof raw.rate_percent !== 'number') return null;
  const num = (k: string) => (typeof raw[k] === 'number' ? (raw[k] as number) : 0);
  const network = typeof raw.card_network === 'string' && raw.card_network ? raw.card_network : undefined;
  return { ratePercent: raw.rate_percent, perTxnFee: num('per_txn_fee'), txnCount: num('txn_count'), rateComponent: num('rate_component'), txnComponent: num('txn_component'), total: num('total'), cardNetwork: network };
}

/** Fees against what the rate predicts: the signed deviation and its colour. */
export function feeDeviation(fees: number, expected: number): { deviation: number; tone: 'green' | 'amber' | 'red' } {
  const deviation = round2(fees - expected);
  if (expected === 0 || deviation === 0) return { deviation, tone: 'green' };
  const share = Math.abs(deviation) / expected;
  return { deviation, tone: share < 0.01 ? 'green' : share < 0.1 ? 'amber' : 'red' };
}

/** The Discrepancy card's second line: disputed and flagged counts, whichever are above zero. */
export function discrepancySubtitle(disputed: number, flagged: number): string {
  const parts = [disputed > 0 && `${disputed} disputed`, flagged > 0 && `${flagged} flagged`].filter(Boolean);
  return parts.join(' · ');
}
