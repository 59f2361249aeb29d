// The loyalty screens' rules, pure so that they can be tested without a screen.

/** Every redemption is a multiple of this many points. */
export const REDEMPTION_STEP = 10;

/** The expiry periods the settings tab offers, in months. */
export const EXPIRY_CHOICES = [6, 12, 18, 24, 36] as const;

export interface LoyaltySettingsForm {
  loyaltyEnabled: boolean;
  pointsPerRupee: string;
  redemptionRate: string;
  maxRedemptionPercent: string;
  pointsExpiryMonths: string;
}

const decimal = (text: string) => (text.trim() === '' ? Number.NaN : Number(text));

/** The first refusal of the settings form, or null when it may be saved. */
export function loyaltySettingsError(f: LoyaltySettingsForm): string | null {
  const earning = decimal(f.pointsPerRupee);
  if (!Number.isFinite(earning) || earning <= 0 || earning > 10) return 'Earning rate must be between 0.01 and 10';
  const value = decimal(f.redemptionRate);
  if (!Number.isFinite(value) || value <= 0 || value > 10) return 'Redemption value must be between 0.01 and 10';
  const max = decimal(f.maxRedemptionPercent);
  if (!Number.isFinite(max) || max < 0 || max > 100) return 'Max redemption must be between 0% and 100%';
  const months = decimal(f.pointsExpiryMonths);
  if (!Number.isInteger(months) || months < 1 || months > 60) return 'Points expiry must be between 1 and 60 months';
  return null;
}

export interface RedemptionLimits {
  /** The customer's points. */
  points: number;
  /** The grand total before the redemption. */
  baseTotal: number;
  redemptionRate: number;
  maxRedemptionPercent: number;
  /** The last eligibility check's maximum; no bound until one has arrived. */
  maxRedeemablePoints?: number;
}

/** The most points the panel lets the cashier choose: within every bound, down to a multiple of the step. */
export function maximumRedeemable(l: RedemptionLimits): number {
  const cap = l.redemptionRate > 0 ? Math.floor((l.baseTotal * l.maxRedemptionPercent) / 100 / l.redemptionRate) : 0;
  const bound = Math.min(l.points, l.maxRedeemablePoints ?? Number.POSITIVE_INFINITY, Number.isFinite(cap) ? cap : 0);
  if (!(bound > 0)) return 0;
  return Math.floor(bound / REDEMPTION_STEP) * REDEMPTION_STEP;
}

/** A chosen value clamped to 0..maximum and rounded to the nearest step. */
export function choosePoints(value: number, maximum: number): number {
  const clamped = Math.min(Math.max(value, 0), maximum);
  const stepped = Math.round(clamped / REDEMPTION_STEP) * REDEMPTION_STEP;
  return Math.min(stepped, maximum);
}

/** The part of an order id after its last underscore, cut to 8 characters. */
export function shortOrderId(orderId: string): string {
  return orderId.slice(orderId.lastIndexOf('_') + 1).slice(0, 8);
}

/** "3 minutes ago" and the like, from the moment to now. */
export function timeAgo(moment: Date, now: Date = new Date()): string {
  const seconds = Math.max(0, Math.round((now.getTime() - moment.getTime()) / 1000));
  const units: [number, string][] = [
    [365 * 24 * 3600, 'year'],
    [30 * 24 * 3600, 'month'],
    [24 * 3600, 'day'],
    [3600, 'hour'],
    [60, 'minute'],
  ];
  for (const [size, name] of units) {
    const n = Math.floor(seconds / size);
    if (n >= 1) return `${n} ${name}${n === 1 ? '' : 's'} ago`;
  }
  return 'less than a minute ago';
}

/** A ledger time as the database writes it ("YYYY-MM-DD HH:MM:SS", UTC) or with its own offset. */
export function ledgerTime(text: string): Date {
  return new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(text) ? text : `${text.replace(' ', 'T')}Z`);
}
