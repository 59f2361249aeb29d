// The kitchen board's decisions, kept free of React so that each can be checked on its own:
// which tickets a tab shows and in what order, how old and how urgent a ticket is, how a
// duration reads, the all-day item summary, and where the arrow keys move the selection.
import type { Kot } from '@/lib/bindings';

export type KdsTab = 'active' | 'pending' | 'preparing' | 'ready' | 'done';

export const KDS_TABS: { key: KdsTab; label: string; statuses: readonly string[]; badge: boolean }[] = [
  { key: 'active', label: 'Active', statuses: ['pending', 'acknowledged', 'preparing'], badge: true },
  { key: 'pending', label: 'Pending', statuses: ['pending'], badge: true },
  { key: 'preparing', label: 'Preparing', statuses: ['acknowledged', 'preparing'], badge: true },
  { key: 'ready', label: 'Ready', statuses: ['ready'], badge: true },
  { key: 'done', label: 'Done', statuses: ['completed', 'served'], badge: false },
];

const EMPTY_TITLES: Record<KdsTab, string> = {
  active: 'No active KOTs',
  pending: 'No pending KOTs',
  preparing: 'No KOTs being prepared',
  ready: 'No KOTs ready',
  done: 'No completed KOTs yet',
};

/** What the kitchen has open, status by status: every count of the board and the pass. */
export interface OpenTickets {
  pending: number;
  acknowledged: number;
  preparing: number;
  ready: number;
}

const OPEN_STATUSES = ['pending', 'acknowledged', 'preparing', 'ready'] as const;

/** The open counts of a whole board (the desktop's, which holds every open ticket). */
export function openTicketsOf(kots: readonly Kot[]): OpenTickets {
  const open: OpenTickets = { pending: 0, acknowledged: 0, preparing: 0, ready: 0 };
  for (const k of kots) if ((OPEN_STATUSES as readonly string[]).includes(k.status)) open[k.status as keyof OpenTickets] += 1;
  return open;
}

/** How many tickets a working tab holds in the kitchen; null for the history tab, which counts none. */
export function tabCount(open: OpenTickets, tab: KdsTab): number | null {
  const def = KDS_TABS.find((t) => t.key === tab)!;
  if (!def.badge) return null;
  return def.statuses.reduce((n, s) => n + (open[s as keyof OpenTickets] ?? 0), 0);
}

/**
 * What an empty tab says: which filter is empty, and where the tickets that are waiting are, so
 * that an empty "Preparing" never reads as if the kitchen had nothing to do.
 */
export function emptyTabText(open: OpenTickets, tab: KdsTab, stationLabel?: string | null): { title: string; detail: string } {
  const title = stationLabel ? `${EMPTY_TITLES[tab]} for ${stationLabel}` : EMPTY_TITLES[tab];
  const elsewhere = KDS_TABS.filter((t) => t.key !== tab && t.key !== 'active' && t.key !== 'done')
    .map((t) => ({ label: t.label, n: tabCount(open, t.key) ?? 0 }))
    .filter((t) => t.n > 0);
  if (tab !== 'active' && tab !== 'done' && elsewhere.length > 0) {
    return { title, detail: elsewhere.map((t) => `${t.n} ${t.n === 1 ? 'KOT' : 'KOTs'} in ${t.label}`).join(' · ') };
  }
  if (tab === 'done') return { title, detail: 'Completed and served KOTs show here' };
  if (stationLabel) return { title, detail: `No orders for ${stationLabel} station` };
  return { title, detail: tab === 'ready' ? 'Nothing is waiting to be picked up' : 'All orders have been completed' };
}

/** The history tab keeps only the newest few: it is a glance back, not a log. */
export const DONE_TAB_LIMIT = 10;

const time = (value: string) => {
  const t = Date.parse(value);
  return Number.isNaN(t) ? 0 : t;
};

/** The cards of a tab: working tabs rush first then oldest first; "Done" newest first, ten at most. */
export function ticketsForTab(kots: readonly Kot[], tab: KdsTab): Kot[] {
  const def = KDS_TABS.find((t) => t.key === tab)!;
  const chosen = kots.filter((k) => def.statuses.includes(k.status));
  if (tab === 'done') return chosen.sort((a, b) => time(b.createdAt) - time(a.createdAt)).slice(0, DONE_TAB_LIMIT);
  const rush = (k: Kot) => (k.priority === 'rush' ? 0 : 1);
  return chosen.sort((a, b) => rush(a) - rush(b) || time(a.createdAt) - time(b.createdAt));
}

/** The number on a tab's badge, or null when the tab shows none. */
export function tabBadge(open: OpenTickets, tab: KdsTab): number | null {
  const n = tabCount(open, tab);
  return n !== null && n > 0 ? n : null;
}

export const NEXT_STATUS: Record<string, { next: string; label: string | null }> = {
  pending: { next: 'acknowledged', label: 'Start' },
  acknowledged: { next: 'preparing', label: 'Preparing' },
  preparing: { next: 'ready', label: 'Ready' },
  ready: { next: 'completed', label: null },
  served: { next: 'completed', label: null },
};

/** Whole minutes since the ticket was made, never below 0 (a clock a little ahead of ours). */
export function ageMinutes(createdAt: string, now: number): number {
  return Math.max(0, Math.floor((now - time(createdAt)) / 60_000));
}

export function ageText(minutes: number): string {
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m ago`;
}

/**
 * The board as the kitchen works it: cancelled tickets leave it, and so do lines whose
 * every unit was cancelled after the ticket was sent.
 */
export function boardTickets(kots: readonly Kot[]): Kot[] {
  return kots
    .filter((k) => k.status !== 'cancelled')
    .map((k) => (k.items.some((i) => i.quantity <= 0) ? { ...k, items: k.items.filter((i) => i.quantity > 0) } : k));
}

/** The board after a ticket was cancelled: it is gone at once, before the reload. */
export function withoutTicket(kots: readonly Kot[], kotId: string): Kot[] {
  return kots.filter((k) => k.id !== kotId);
}

/** The board after units of a line were cancelled: what is left, or no line at all. */
export function withLineQuantity(kots: readonly Kot[], kotId: string, itemId: string, quantity: number): Kot[] {
  return boardTickets(kots.map((k) => (k.id === kotId ? { ...k, items: k.items.map((i) => (i.id === itemId ? { ...i, quantity } : i)) } : k)));
}

export type Urgency = 'normal' | 'warning' | 'overdue';

export interface Thresholds {
  warningThreshold: number;
  overdueThreshold: number;
}

export const DEFAULT_THRESHOLDS: Thresholds = { warningThreshold: 10, overdueThreshold: 15 };

export function urgency(status: string, minutes: number, t: Thresholds): Urgency {
  if (status === 'completed' || status === 'cancelled' || status === 'ready') return 'normal';
  if (minutes >= t.overdueThreshold) return 'overdue';
  if (minutes >= t.warningThreshold) return 'warning';
  return 'normal';
}

/** A duration given in minutes, as the metrics view shows it. */
export function durationText(minutes: number): string {
  if (!Number.isFinite(minutes) || minutes === 0) return 'N/A';
  if (minutes < 1) return `${Math.round(minutes * 60)}s`;
  if (minutes < 60) return `${minutes.toFixed(1)} min`;
  return `${Math.floor(minutes / 60)}h ${Math.round(minutes % 60)}m`;
}

export type Band = 'good' | 'fair' | 'slow';

export const DURATION_BOUNDS = { ticket: [10, 15], acknowledge: [2, 5], prepare: [8, 12] } as const;

export function durationBand(minutes: number, [low, high]: readonly [number, number]): Band {
  if (minutes < low) return 'good';
  if (minutes < high) return 'fair';
  return 'slow';
}

export interface SummaryGroup {
  itemName: string;
  variantName: string | null;
  kotCount: number;
  stations: string[];
  totalQuantity: number;
}

/** Items of the open tickets grouped by name and variant, the largest total first. */
export function summarize(kots: readonly Kot[]): { activeKots: number; groups: SummaryGroup[] } {
  const open = kots.filter((k) => k.status !== 'completed' && k.status !== 'cancelled');
  const groups = new Map<string, SummaryGroup & { kots: Set<string> }>();
  for (const k of open) {
    for (const item of k.items) {
      const key = `${item.itemName}\u0000${item.variantName ?? ''}`;
      let g = groups.get(key);
      if (!g) {
        g = { itemName: item.itemName, variantName: item.variantName ?? null, kotCount: 0, stations: [], totalQuantity: 0, kots: new Set() };
        groups.set(key, g);
      }
      g.kots.add(k.id);
      if (!g.stations.includes(k.station)) g.stations.push(k.station);
      g.totalQuantity += item.quantity;
    }
  }
  const list = [...groups.values()]
    .map(({ kots: ids, ...g }) => ({ ...g, kotCount: ids.size }))
    .sort((a, b) => b.totalQuantity - a.totalQuantity);
  return { activeKots: open.length, groups: list };
}

export const inKotsText = (n: number) => `In ${n} KOT${n === 1 ? '' : 's'}`;

/** The selected card after an arrow key, by position on the tab; none selected starts at the first. */
export function moveSelection(current: number | null, count: number, direction: 'next' | 'previous'): number | null {
  if (count === 0) return null;
  if (current === null) return 0;
  if (direction === 'next') return Math.min(current + 1, count - 1);
  return Math.max(current - 1, 0);
}

/** A selection past the end of a shrunken tab falls back to its last card. */
export function clampSelection(current: number | null, count: number): number | null {
  if (current === null) return null;
  if (count === 0) return null;
  return Math.min(current, count - 1);
}

export const capitalize = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);

const PLATFORMS: Record<string, string> = { zomato: 'Zomato', swiggy: 'Swiggy', urbanpiper: 'UrbanPiper' };

/** The order-type badge: the platform's name for a platform ticket, else the order type. */
export function typeBadge(k: Pick<Kot, 'orderType' | 'source'>): string | null {
  if (!k.orderType) return null;
  if (k.source && k.source !== 'pos') return PLATFORMS[k.source.toLowerCase()] ?? k.source;
  return { dine_in: 'Dine-in', takeaway: 'Takeaway', delivery: 'Delivery' }[k.orderType] ?? k.orderType;
}

/** The card's headline: the table, the platform order, or the customer. */
export function headline(k: Pick<Kot, 'orderType' | 'source' | 'tableNumber' | 'platformOrderNumber' | 'customerName'>): string | null {
  if (k.source && k.source !== 'pos' && k.orderType) {
    const name = PLATFORMS[k.source.toLowerCase()] ?? k.source;
    return k.platformOrderNumber ? `${name} #${k.platformOrderNumber}` : name;
  }
  if (k.orderType === 'dine_in') return k.tableNumber ? `Table ${k.tableNumber}` : null;
  return k.customerName || null;
}

export function rushBannerText(count: number, wide: boolean): string {
  return wide ? `${count} RUSH ${count === 1 ? 'ORDER' : 'ORDERS'} - Priority Attention Required` : `${count} RUSH`;
}

export const kotCountText = (n: number) => `${n} KOT${n === 1 ? '' : 's'}`;

/**
 * The marks a line's `allergens` may carry, by key, each shown as its name in words: a tablet
 * without a colour-emoji font draws no picture of a nut, and a cook must not have to hover
 * for a tooltip. `warning` marks an allergen; a diet (vegan) is no warning.
 */
export const ALLERGENS: Record<string, { name: string; warning: boolean }> = {
  nuts: { name: 'Nuts', warning: true },
  gluten: { name: 'Gluten', warning: true },
  dairy: { name: 'Dairy', warning: true },
  shellfish: { name: 'Shellfish', warning: true },
  eggs: { name: 'Eggs', warning: true },
  soy: { name: 'Soy', warning: true },
  sesame: { name: 'Sesame', warning: true },
  vegan: { name: 'Vegan', warning: false },
};

// ---- the billing screen's KOT panel and its cancel dialog ------------------------------

export const PANEL_STATUSES = ['pending', 'acknowledged', 'preparing'] as const;

export const PANEL_STATUS: Record<string, { label: string; badge: string; next?: { label: string; status: string } }> = {
  pending: { label: 'Pending', badge: 'bg-yellow-400 text-yellow-950', next: { label: 'Start', status: 'acknowledged' } },
  acknowledged: { label: 'Acknowledged', badge: 'bg-blue-500 text-white', next: { label: 'Preparing', status: 'preparing' } },
  preparing: { label: 'Preparing', badge: 'bg-orange-500 text-white', next: { label: 'Ready', status: 'ready' } },
  ready: { label: 'Ready', badge: 'bg-green-600 text-white', next: { label: 'Done', status: 'completed' } },
  served: { label: 'Served', badge: 'bg-emerald-600 text-white', next: { label: 'Picked Up', status: 'completed' } },
  completed: { label: 'Completed', badge: 'bg-gray-500 text-white' },
  cancelled: { label: 'Cancelled', badge: 'bg-red-600 text-white' },
};

export const CANCEL_REASONS = ['Customer cancelled', 'Wrong order', 'Kitchen error', 'Item unavailable', 'Other'] as const;

/** Once the kitchen has started, a cancellation wastes food and needs a manager. */
export const cancelNeedsPin = (status: string) => status === 'preparing' || status === 'ready';

/** A manager PIN may be four to six digits long (the field keeps no more); a shorter one is never sent. */
export const pinComplete = (pin: string) => /^\d{4,6}$/.test(pin);

/** The reason sent, or null when "Other" was chosen and left blank. */
export function cancelReason(chosen: string, custom: string): string | null {
  if (chosen !== 'Other') return chosen;
  const text = custom.trim();
  return text ? text : null;
}

export function cancelledText(
  kotNumber: string,
  r: { inventoryRestored: boolean; wastageRecorded: boolean; orderCancelled: boolean; tableReleased: boolean },
): string {
  let text = `KOT ${kotNumber} cancelled`;
  if (r.inventoryRestored) text += ' - inventory restored';
  else if (r.wastageRecorded) text += ' - recorded as wastage';
  if (r.orderCancelled) {
    text += ', order cancelled';
    if (r.tableReleased) text += ', table released';
  }
  return text;
}

/** KOTs oldest first, grouped by station, each group placed by its first KOT. */
export function groupByStation(kots: readonly Kot[]): { station: string; kots: Kot[] }[] {
  const sorted = [...kots].sort((a, b) => time(a.createdAt) - time(b.createdAt));
  const groups: { station: string; kots: Kot[] }[] = [];
  for (const k of sorted) {
    const g = groups.find((x) => x.station === k.station);
    if (g) g.kots.push(k);
    else groups.push({ station: k.station, kots: [k] });
  }
  return groups;
}

export const ordersCountText = (n: number) => `(${n} order${n === 1 ? '' : 's'})`;
export const itemsInKotText = (n: number) => `${n} item${n === 1 ? '' : 's'} in this KOT`;

/** How long a ready ticket may wait at the pass: "warning" from 3 minutes, "critical" from 5. */
export const EXPO_WARNING_SECONDS = 180;
export const EXPO_CRITICAL_SECONDS = 300;

export type WaitStatus = 'ok' | 'warning' | 'critical';

/** A ticket at the pass and how long it has waited there. */
export interface ExpoEntry {
  kot: Kot;
  waitTimeSeconds: number;
  waitStatus: WaitStatus;
}

export function waitStatus(seconds: number): WaitStatus {
  if (seconds >= EXPO_CRITICAL_SECONDS) return 'critical';
  if (seconds >= EXPO_WARNING_SECONDS) return 'warning';
  return 'ok';
}

/**
 * The pass's queue from a board: the ready tickets, longest ready first, each with its wait
 * (0 when its ready time is missing or unreadable, or lies ahead of our clock).
 */
export function expoEntries(kots: readonly Kot[], now: number): ExpoEntry[] {
  return kots
    .filter((k) => k.status === 'ready')
    .map((kot) => {
      const at = kot.readyAt ? Date.parse(kot.readyAt) : NaN;
      const waited = Number.isFinite(at) ? Math.max(0, Math.floor((now - at) / 1000)) : 0;
      return { kot, waitTimeSeconds: waited, waitStatus: waitStatus(waited) };
    })
    .sort((a, b) => b.waitTimeSeconds - a.waitTimeSeconds);
}

/** A wait as the pass reads it: "45s", "3m 05s", "1h 02m". */
export function waitText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${String(s % 60).padStart(2, '0')}s`;
  return `${Math.floor(s / 3600)}h ${String(Math.floor((s % 3600) / 60)).padStart(2, '0')}m`;
}
