// How the aggregator screens name, colour and read platform orders, and the metadata the
// record dialog hands the till: pure rules, kept apart from the screens so they can be checked
// on their own.
import { AGGREGATOR_NAMES, AGGREGATOR_ORDER_STATUS_LABELS, OUTLET_STATUS_LABELS, REJECT_REASONS } from '@/lib/constants';
import type { AggregatorMetadata } from '@/lib/till-shapes';
import type { AggregatorOrderAlert } from './api';

export const PLATFORMS = ['zomato', 'swiggy', 'urbanpiper'] as const;
export type Platform = (typeof PLATFORMS)[number];

export const platformLabels: Readonly<Record<string, string>> = Object.fromEntries(PLATFORMS.map((p) => [p, AGGREGATOR_NAMES[p].label]));

/** The dot beside a platform's name. */
export const platformColors: Readonly<Record<string, string>> = { zomato: 'bg-red-500', swiggy: 'bg-orange-500', urbanpiper: 'bg-purple-500' };

export const outletStatusLabels = OUTLET_STATUS_LABELS;
export const outletStatusColors: Readonly<Record<string, string>> = { open: 'bg-green-500', closed: 'bg-red-500', busy: 'bg-yellow-500' };

export const aggregatorStatusLabels = AGGREGATOR_ORDER_STATUS_LABELS;
export const aggregatorStatusColors: Readonly<Record<string, string>> = {
  received: 'bg-yellow-500',
  accepted: 'bg-blue-500',
  preparing: 'bg-purple-500',
  ready: 'bg-green-500',
  picked: 'bg-cyan-500',
  delivered: 'bg-green-700',
  cancelled: 'bg-red-500',
  rejecting: 'bg-orange-600',
  rejected: 'bg-red-700',
};

export const prepTimeChoices = [15, 20, 30, 45] as const;
export const DEFAULT_PREP_TIME = 20;

export const rejectionReasons = REJECT_REASONS;

export const platformLabel = (platform: string) => platformLabels[platform] ?? platform;

/** The number a cashier reads off the platform's tablet; the id's head where it shows none. */
export function shortNumber(order: { platformOrderNumber: string | null; platformOrderId: string }): string {
  return order.platformOrderNumber || order.platformOrderId.slice(0, 8);
}

/**
 * The minutes the accept dialog would send: the typed text in custom mode, the chosen button
 * otherwise; null when that is no whole number of at least 1.
 */
export function prepMinutes(custom: boolean, typed: string, chosen: number): number | null {
  const minutes = custom ? Number.parseInt(typed, 10) : chosen;
  return Number.isFinite(minutes) && minutes >= 1 ? minutes : null;
}

/** The reason sent with a rejection, or the text that says why none can be sent. */
export function rejectionReason(value: string, otherText: string): { reason: string } | { problem: string } {
  if (!value) return { problem: 'Please select a rejection reason' };
  if (value === 'other') {
    const typed = otherText.trim();
    return typed ? { reason: typed } : { problem: 'Please provide a reason for rejection' };
  }
  return { reason: rejectionReasons.find((r) => r.value === value)?.label ?? value };
}

export interface RecordForm {
  platform: 'zomato' | 'swiggy' | null;
  platformOrderId: string;
  platformOrderNumber: string;
  orderType: 'delivery' | 'takeaway';
  paymentMode: 'prepaid' | 'cod';
  customerName: string;
  customerPhone: string;
  deliveryAddress: string;
  deliveryInstructions: string;
  platformDiscount: string;
}

export const EMPTY_RECORD_FORM: RecordForm = {
  platform: null,
  platformOrderId: '',
  platformOrderNumber: '',
  orderType: 'delivery',
  paymentMode: 'prepaid',
  customerName: '',
  customerPhone: '',
  deliveryAddress: '',
  deliveryInstructions: '',
  platformDiscount: '',
};

/** The metadata of a filled form, or null while "Start Order" may not be pressed. */
export function recordMetadata(form: RecordForm): AggregatorMetadata | null {
  const id = form.platformOrderId.trim();
  const number = form.platformOrderNumber.trim();
  if (!form.platform || !id || !number) return null;
  const metadata: AggregatorMetadata = { platform: form.platform, platformOrderId: id, platformOrderNumber: number, paymentMode: form.paymentMode, orderType: form.orderType };
  const optional = ['customerName', 'customerPhone', 'deliveryAddress', 'deliveryInstructions'] as const;
  for (const key of optional) {
    const value = form[key].trim();
    if (value) metadata[key] = value;
  }
  const discount = Number(form.platformDiscount);
  if (form.platformDiscount.trim() && Number.isFinite(discount) && discount > 0) metadata.platformDiscount = discount;
  return metadata;
}

/** "5 minutes ago", as the order cards say how long an order has waited. */
export function timeSince(iso: string, now: Date = new Date()): string {
  const then = new Date(iso).getTime();
  if (!Number.isFinite(then)) return '';
  const minutes = Math.max(0, Math.round((now.getTime() - then) / 60_000));
  if (minutes < 1) return 'less than a minute ago';
  if (minutes === 1) return '1 minute ago';
  if (minutes < 45) return `${minutes} minutes ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return hours === 1 ? 'about 1 hour ago' : `about ${hours} hours ago`;
  const days = Math.round(hours / 24);
  return days === 1 ? '1 day ago' : `${days} days ago`;
}

/** What a notice told the platform, as the cashier reads it. */
const NOTICE_LABELS: Readonly<Record<string, string>> = {
  order_accepted: 'Acceptance',
  order_rejected: 'Rejection',
  order_ready: 'Ready notice',
  order_picked: 'Picked-up notice',
  outlet_status_changed: 'Outlet status',
  item_availability_changed: 'Item availability',
};

/** The reason the till gives a notice it dropped because the platform cancelled the order first. */
export const NOT_SENT_ORDER_CANCELLED = 'Not sent: the platform cancelled the order';
export const noticeLabel = (eventType: string | null) => (eventType && NOTICE_LABELS[eventType]) || 'Notice';

/** Where one notice to a platform stands, as the owner reads it, and whether it can be sent again. */
export function noticeState(notice: { eventType: string | null; status: string | null; attempts: number; errorMessage: string | null }, platform: string): { text: string; resend: boolean } {
  const label = noticeLabel(notice.eventType);
  const what = `${label} to ${platformLabel(platform)}`;
  const why = notice.errorMessage ?? 'no reason given';
  if (notice.status === 'expired') {
    // Dropped, not failed: nothing of it reached the platform, and nothing should.
    if (notice.errorMessage === NOT_SENT_ORDER_CANCELLED) return { text: `${label} not sent: ${platformLabel(platform)} cancelled the order`, resend: false };
    return { text: `${what} not delivered: ${why}`, resend: true };
  }
  // Never tried: it waits for what the owner must mend (the keys, the platform's switch).
  if (notice.attempts === 0) return { text: `${what} not sent yet: ${why}`, resend: false };
  return { text: `${what} failed ${notice.attempts} ${notice.attempts === 1 ? 'time' : 'times'}, retrying: ${why}`, resend: false };
}

/** The line an order's card shows for one alert, and whether the cashier can act on it. */
export function alertText(alert: AggregatorOrderAlert, platform: string): { text: string; action: 'kitchen' | 'resend' | null } {
  if (alert.kind === 'kitchen') {
    const n = alert.itemsNotInKitchen;
    return { text: `${n} ${n === 1 ? 'item' : 'items'} not sent to the kitchen`, action: 'kitchen' };
  }
  const { text, resend } = noticeState({ ...alert, status: alert.eventStatus }, platform);
  return { text, action: resend ? 'resend' : null };
}

/** The platform order a notice names, from its payload; none for an outlet's or an item's notice. */
export function noticeOrderId(payload: string): string | null {
  try {
    const parsed: unknown = JSON.parse(payload);
    const id = parsed && typeof parsed === 'object' ? (parsed as { platformOrderId?: unknown }).platformOrderId : undefined;
    return typeof id === 'string' ? id : null;
  } catch {
    return null;
  }
}
