// The decisions the offer and discount screens make before they call the back end: what a
// discount comes to, whether it is valid, whether a manager must approve it, what the offer
// wizard sends, and how an offer's state and stored texts read. Pure; no calls.
import type { ApplicableOffer, CreateOfferInput, CreateOfferRewardInput, CreateOfferRuleInput, DiscountLimits, DiscountReason, OfferDetail, OfferReward, OfferRule } from '@/lib/bindings';
import { counted } from '@/lib/format';
import { heldTableOf } from '@/lib/table-holds';

export type DiscountType = 'percentage' | 'fixed';

/** The approval threshold the dialogs use until the restaurant's limits have loaded. */
export const DEFAULT_APPROVAL_THRESHOLD = 500;

/** The manager PIN is set with 4 to 6 digits; every approval step takes the same. */
export const MIN_PIN = 4;
export const MAX_PIN = 6;
export const pinComplete = (pin: string) => /^\d+$/.test(pin) && pin.length >= MIN_PIN && pin.length <= MAX_PIN;

/** What a typed value takes off `base`: 0 while empty or not above 0, never more than `base`. */
export function discountOf(base: number, type: DiscountType, valueText: string): number {
  const value = Number(valueText);
  if (valueText.trim() === '' || !Number.isFinite(value) || value <= 0) return 0;
  const raw = type === 'percentage' ? (base * value) / 100 : value;
  return Math.min(raw, base);
}

/** A bill discount's value: above 0 and within the restaurant's maxima (100 % and the subtotal until they load). */
export function billValueValid(type: DiscountType, valueText: string, subtotal: number, limits?: DiscountLimits): boolean {
  const value = Number(valueText);
  if (valueText.trim() === '' || !Number.isFinite(value) || value <= 0) return false;
  if (type === 'percentage') return value <= (limits?.maxDiscountPercent ?? 100);
  return value <= subtotal && (limits ? value <= limits.maxDiscountAmount : true);
}

/** A line discount's value: the restaurant's maxima are not applied to lines. */
export function itemValueValid(type: DiscountType, valueText: string, lineAmount: number): boolean {
  const value = Number(valueText);
  if (valueText.trim() === '' || !Number.isFinite(value) || value <= 0) return false;
  return type === 'percentage' ? value <= 100 : value <= lineAmount;
}

/** Strictly above the threshold, or a reason that always asks a manager. */
export function needsApproval(discount: number, reason: DiscountReason | undefined, limits?: DiscountLimits): boolean {
  return discount > (limits?.discountApprovalThreshold ?? DEFAULT_APPROVAL_THRESHOLD) || Boolean(reason?.requiresApproval);
}

/** The reason sent with a discount: the typed text for "Other", else the reason's name. */
export function reasonTextFor(reason: DiscountReason | undefined, otherText: string): string {
  return reason?.name === 'Other' ? otherText : (reason?.name ?? '');
}

/**
 * An error that names the PIN sends the cashier back to the PIN field; a table held elsewhere
 * (whose refusal names the manager PIN of the take-over) keeps the PIN for that take-over.
 */
export const isPinError = (message: string) => /pin/i.test(message) && !heldTableOf(message, undefined);

/** The text a failed call shows: its own, or the action's fallback. */
export function errorText(e: unknown, fallback: string): string {
  const text = typeof e === 'string' ? e : e instanceof Error ? e.message : '';
  return text || fallback;
}

// ---- offers ----

export const OFFER_TYPES = [
  { type: 'bogo', label: 'Buy One Get One', description: 'Buy one item, get another free or discounted', color: 'green' },
  { type: 'happy_hour', label: 'Happy Hour', description: 'Time-based discounts during specific hours', color: 'orange' },
  { type: 'combo', label: 'Combo Deal', description: 'Discount when buying specific items together', color: 'blue' },
  { type: 'volume', label: 'Volume Discount', description: 'Discount based on quantity or spend amount', color: 'purple' },
  { type: 'first_time', label: 'First-Time Customer', description: 'Special offer for first-time customers', color: 'pink' },
  { type: 'category', label: 'Category Discount', description: 'Discount on entire categories', color: 'cyan' },
] as const;
export type OfferType = (typeof OFFER_TYPES)[number]['type'];

export const offerTypeInfo = (type: string) => OFFER_TYPES.find((t) => t.type === type);

/** Day numbers as the picker shows them; the commands and the evaluation read the English names. */
export const WEEKDAYS = [
  { n: 0, short: 'Sun', name: 'Sunday' },
  { n: 1, short: 'Mon', name: 'Monday' },
  { n: 2, short: 'Tue', name: 'Tuesday' },
  { n: 3, short: 'Wed', name: 'Wednesday' },
  { n: 4, short: 'Thu', name: 'Thursday' },
  { n: 5, short: 'Fri', name: 'Friday' },
  { n: 6, short: 'Sat', name: 'Saturday' },
] as const;
export const ALL_DAYS = WEEKDAYS.map((d) => d.n);

/** Selected day numbers as sent: absent when every day is chosen. */
export function daysToSend(days: number[]): string[] | undefined {
  if (days.length >= 7) return undefined;
  return WEEKDAYS.filter((d) => days.includes(d.n)).map((d) => d.name);
}

/** The stored JSON text of an offer's days as day numbers; every day when none or unreadable. */
export function daysFromStored(text: string | null): number[] {
  if (!text) return [...ALL_DAYS];
  try {
    const list: unknown = JSON.parse(text);
    if (!Array.isArray(list)) return [...ALL_DAYS];
    const days = WEEKDAYS.filter((d) => list.some((v) => typeof v === 'string' && v.toLowerCase() === d.name.toLowerCase())).map((d) => d.n);
    return days.length ? days : [...ALL_DAYS];
  } catch {
    return [...ALL_DAYS];
  }
}

/** The stored JSON text of an offer's hours as its two times ("" when none). */
export function hoursFromStored(text: string | null): { start: string; end: string } {
  if (!text) return { start: '', end: '' };
  try {
    const v = JSON.parse(text) as { start?: unknown; end?: unknown };
    return { start: typeof v.start === 'string' ? v.start : '', end: typeof v.end === 'string' ? v.end : '' };
  } catch {
    return { start: '', end: '' };
  }
}

export interface WizardForm {
  offerType: OfferType | '';
  name: string;
  description: string;
  requiredItemId: string;
  minQuantity: string;
  minSpend: string;
  categoryId: string;
  freeItemId: string;
  freeQuantity: string;
  applyTo: 'cheapest' | 'most_expensive' | 'all';
  discountPercent: string;
  fixedAmount: string;
  discountedItemId: string;
  startDate: string;
  endDate: string;
  days: number[];
  startTime: string;
  endTime: string;
  usageLimit: string;
}

export const emptyWizardForm = (): WizardForm => ({
  offerType: '',
  name: '',
  description: '',
  requiredItemId: '',
  minQuantity: '1',
  minSpend: '0',
  categoryId: '',
  freeItemId: '',
  freeQuantity: '1',
  applyTo: 'cheapest',
  discountPercent: '0',
  fixedAmount: '0',
  discountedItemId: '',
  startDate: '',
  endDate: '',
  days: [...ALL_DAYS],
  startTime: '',
  endTime: '',
  usageLimit: '',
});

const num = (text: string) => {
  const v = Number(text);
  return text.trim() === '' || !Number.isFinite(v) ? 0 : v;
};

/** The schedule fields as both the wizard and the edit dialog send them, each absent when empty. */
export function scheduleFields(f: Pick<WizardForm, 'startDate' | 'endDate' | 'days' | 'startTime' | 'endTime' | 'usageLimit'>, today: string) {
  const limit = f.usageLimit.trim() === '' ? undefined : Math.trunc(Number(f.usageLimit));
  return {
    validFrom: f.startDate || today,
    validUntil: f.endDate || undefined,
    applicableDays: daysToSend(f.days),
    applicableHours: f.startTime && f.endTime ? { start: f.startTime, end: f.endTime } : undefined,
    usageLimit: limit !== undefined && Number.isFinite(limit) ? limit : undefined,
  };
}

function orderReward(f: WizardForm): CreateOfferRewardInput[] {
  const pct = num(f.discountPercent);
  const fixed = num(f.fixedAmount);
  if (pct > 0) return [{ rewardType: 'discount_order', discountType: 'percent', discountValue: pct }];
  if (fixed > 0) return [{ rewardType: 'discount_order', discountType: 'fixed', discountValue: fixed }];
  return [];
}

// Happy-hour and first-time offers have no qualifying rule of their own; the offer commands
// need one, so they carry a spend rule that every cart meets.
const EVERY_CART: CreateOfferRuleInput = { ruleType: 'spend_amount', minAmount: 0 };

/** The rule and reward the wizard's answers stand for. */
export function rulesAndRewards(f: WizardForm): { rules: CreateOfferRuleInput[]; rewards: CreateOfferRewardInput[] } {
  const minQty = Math.max(1, Math.trunc(num(f.minQuantity)) || 1);
  const freeQty = Math.max(1, Math.trunc(num(f.freeQuantity)) || 1);
  const pct = num(f.discountPercent);
  switch (f.offerType) {
    case 'bogo':
      return {
        rules: [{ ruleType: 'buy_item', itemId: f.requiredItemId || undefined, minQuantity: minQty + freeQty }],
        rewards: [{ rewardType: 'free_item', itemId: f.freeItemId || f.requiredItemId || undefined, quantity: freeQty, applyTo: f.applyTo }],
      };
    case 'happy_hour':
      return { rules: [EVERY_CART], rewards: orderReward(f) };
    case 'combo':
      return {
        rules: [{ ruleType: 'buy_item', itemId: f.requiredItemId || undefined, minQuantity: minQty }],
        rewards: [
          pct > 0
            ? { rewardType: 'discount_item', itemId: f.discountedItemId || undefined, discountType: 'percent', discountValue: pct }
            : { rewardType: 'discount_item', itemId: f.discountedItemId || undefined, discountType: 'fixed', discountValue: 0 },
        ],
      };
    case 'volume':
      return {
        rules: [num(f.minSpend) > 0 ? { ruleType: 'spend_amount', minAmount: num(f.minSpend) } : { ruleType: 'buy_quantity', minQuantity: minQty }],
        rewards: orderReward(f),
      };
    case 'first_time':
      return { rules: [EVERY_CART], rewards: [{ rewardType: 'discount_order', discountType: 'percent', discountValue: pct > 0 ? pct : 10 }] };
    case 'category':
      return {
        rules: [{ ruleType: 'buy_category', categoryId: f.categoryId || undefined, minQuantity: minQty }],
        rewards: [{ rewardType: 'discount_category', categoryId: f.categoryId || undefined, discountType: 'percent', discountValue: pct }],
      };
    default:
      return { rules: [], rewards: [] };
  }
}

/** What `create_offer` receives from the wizard. */
export function createOfferInput(f: WizardForm, today: string): CreateOfferInput {
  const description = f.description.trim();
  return {
    name: f.name.trim(),
    description: description || undefined,
    offerType: f.offerType,
    ...scheduleFields(f, today),
    ...rulesAndRewards(f),
  };
}

export type OfferStatus = 'Active' | 'Inactive' | 'Scheduled' | 'Expired';

/** A date without a time is the start of that day, local time. */
function instant(text: string): number {
  return /^\d{4}-\d{2}-\d{2}$/.test(text) ? new Date(`${text}T00:00:00`).getTime() : new Date(text).getTime();
}

/**
 * The badge of an offer card. An end date without a time counts as the whole of that day, as
 * the offer evaluation treats it: the offer stays "Active" through its last day.
 */
export function offerStatus(offer: Pick<OfferDetail, 'isActive' | 'validFrom' | 'validUntil'>, now: Date): OfferStatus {
  if (!offer.isActive) return 'Inactive';
  const t = now.getTime();
  if (offer.validFrom && t < instant(offer.validFrom)) return 'Scheduled';
  if (offer.validUntil) {
    const until = /^\d{4}-\d{2}-\d{2}$/.test(offer.validUntil) ? instant(offer.validUntil) + 86_400_000 : instant(offer.validUntil);
    if (t >= until) return 'Expired';
  }
  return 'Active';
}

/** "2 offers currently active", "1 offer not currently active". */
export const countLine = (n: number, tail: string) => `${n} offer${n === 1 ? '' : 's'} ${tail}`;

/** The applicable offers, largest saving first. */
export const byDiscount = (offers: ApplicableOffer[]) => [...offers].sort((a, b) => b.calculatedDiscount - a.calculatedDiscount);

export function describeRule(r: OfferRule, symbol: string): string {
  switch (r.ruleType) {
    case 'buy_item':
      return `Buy item (qty: ${r.minQuantity || 1})`;
    case 'buy_category':
      return `Buy from category (qty: ${r.minQuantity || 1})`;
    case 'buy_quantity':
      return `Buy ${counted(r.minQuantity, 'item')}`;
    case 'spend_amount':
      return `Spend ${symbol}${r.minAmount ?? 0}`;
    default:
      return r.ruleType;
  }
}

export function describeReward(r: OfferReward, symbol: string): string {
  const value = r.discountValue ?? 0;
  const percent = r.discountType === 'percent' || r.discountType === 'percentage';
  switch (r.rewardType) {
    case 'free_item':
      return `Free item (qty: ${r.quantity})`;
    case 'discount_item':
      return `${value}${percent ? '%' : symbol} off item`;
    case 'discount_order':
      return percent ? `${value}% off order` : `${symbol}${value} off order`;
    case 'discount_category':
      return `${value}% off category`;
    default:
      return r.rewardType;
  }
}
