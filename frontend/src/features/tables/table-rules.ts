// The floor's and the table sheet's decisions that need no screen: how the keys move the
// focus, what each table and reservation status looks like, which actions a reservation
// offers, and what the forms refuse before anything is sent.
import type { ReservationView, TableStatusView, WaitlistEntry } from '@/lib/bindings';
import { counted } from '@/lib/format';

export const TABLE_STATUS: Record<string, { label: string; card: string; dot: string }> = {
  available: { label: 'Available', card: 'border-green-600 bg-green-50 text-green-950 dark:bg-green-950 dark:text-green-50', dot: 'bg-green-600' },
  occupied: { label: 'Occupied', card: 'border-red-600 bg-red-50 text-red-950 dark:bg-red-950 dark:text-red-50', dot: 'bg-red-600' },
  reserved: { label: 'Reserved', card: 'border-yellow-500 bg-yellow-50 text-yellow-950 dark:bg-yellow-950 dark:text-yellow-50', dot: 'bg-yellow-500' },
  blocked: { label: 'Blocked', card: 'border-gray-400 bg-gray-100 text-gray-900 dark:bg-gray-800 dark:text-gray-100', dot: 'bg-gray-400' },
};

export const RESERVATION_STATUS: Record<string, { label: string; badge: string }> = {
  pending: { label: 'Pending', badge: 'bg-yellow-100 text-yellow-900 dark:bg-yellow-900 dark:text-yellow-100' },
  confirmed: { label: 'Confirmed', badge: 'bg-blue-100 text-blue-900 dark:bg-blue-900 dark:text-blue-100' },
  seated: { label: 'Seated', badge: 'bg-green-100 text-green-900 dark:bg-green-900 dark:text-green-100' },
  completed: { label: 'Completed', badge: 'bg-gray-200 text-gray-900 dark:bg-gray-700 dark:text-gray-100' },
  cancelled: { label: 'Cancelled', badge: 'bg-red-100 text-red-900 dark:bg-red-900 dark:text-red-100' },
  no_show: { label: 'No Show', badge: 'bg-orange-100 text-orange-900 dark:bg-orange-900 dark:text-orange-100' },
};

export const WAITLIST_STATUS: Record<string, { label: string; badge: string }> = {
  waiting: { label: 'Waiting', badge: RESERVATION_STATUS.confirmed.badge },
  seated: { label: 'Seated', badge: RESERVATION_STATUS.seated.badge },
  cancelled: { label: 'Cancelled', badge: RESERVATION_STATUS.cancelled.badge },
  expired: { label: 'Expired', badge: RESERVATION_STATUS.completed.badge },
};

/** A wait-list status the table does not know reads as itself in the waiting colours. */
export const waitlistStyle = (status: string) => WAITLIST_STATUS[status] ?? { label: status, badge: WAITLIST_STATUS.waiting.badge };

/** Only free and running tables can be picked. */
export const pickable = (status: string) => status === 'available' || status === 'occupied';

/** Sections of the listed tables, sorted by their text. */
export function sectionsOf(tables: Pick<TableStatusView, 'section'>[]): string[] {
  return [...new Set(tables.map((t) => t.section))].sort((a, b) => a.localeCompare(b));
}

/** Where an arrow, Home or End sends the focus over `count` tables shown four to a row. */
export function moveTableFocus(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case 'ArrowRight':
      return Math.min(index + 1, last);
    case 'ArrowLeft':
      return Math.max(index - 1, 0);
    case 'ArrowDown':
      return Math.min(index + 4, last);
    case 'ArrowUp':
      return Math.max(index - 4, 0);
    case 'Home':
      return 0;
    case 'End':
      return last;
    default:
      return null;
  }
}

/** The next (or previous) section in the cycle all sections, then the summaries' sections. */
export function cycleSection(current: string | null, sections: string[], step: 1 | -1): string | null {
  const cycle: (string | null)[] = [null, ...sections];
  const at = Math.max(0, cycle.indexOf(current));
  return cycle[(at + step + cycle.length) % cycle.length];
}

export type TableFormError = string | null;

/** The add and edit dialogs' checks, first failure only. */
export function tableFormError(number: string, section: string, capacity: string): TableFormError {
  if (!number.trim()) return 'Table number is required';
  if (!section.trim()) return 'Section is required';
  const c = Number(capacity);
  if (!/^\s*\d+\s*$/.test(capacity) || c < 1 || c > 50) return 'Capacity must be between 1 and 50';
  return null;
}

/** The covers dialog's check against the table's capacity. */
export function coversError(value: string, capacity: number): string | null {
  const n = Number(value);
  if (!/^\s*-?\d+\s*$/.test(value) || n < 1) return 'Covers must be at least 1';
  if (n > capacity) return `Covers cannot exceed table capacity (${capacity})`;
  return null;
}

// ---- reservations ----------------------------------------------------------------

export type ReservationAction = 'confirm' | 'cancel' | 'seat' | 'no_show' | 'complete';

const CLOSED = new Set(['completed', 'cancelled', 'no_show']);
export const reservationClosed = (status: string) => CLOSED.has(status);

/** The card's action buttons by status, in the order shown ("reschedule" opens the edit dialog). */
export function reservationButtons(status: string): (ReservationAction | 'reschedule')[] {
  if (status === 'pending') return ['confirm', 'reschedule', 'cancel'];
  if (status === 'confirmed') return ['seat', 'reschedule', 'no_show', 'cancel'];
  if (status === 'seated') return ['complete'];
  return [];
}

/** Enter's step for a reservation: the next one in its life, or nothing. */
export function primaryAction(status: string): ReservationAction | null {
  return status === 'pending' ? 'confirm' : status === 'confirmed' ? 'seat' : status === 'seated' ? 'complete' : null;
}

export type ReservationKeyResult =
  | { kind: 'focus'; index: number }
  | { kind: 'day'; step: 1 | -1 }
  | { kind: 'new' }
  | { kind: 'edit' }
  | { kind: 'action'; action: ReservationAction }
  | null;

type KeyLike = Pick<KeyboardEvent, 'key' | 'altKey' | 'ctrlKey' | 'metaKey'>;

/** What a key does on the Reservations tab, given the focused card and the list's size. */
export function reservationKey(e: KeyLike, index: number, list: Pick<ReservationView, 'status'>[]): ReservationKeyResult {
  if (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return { kind: 'day', step: e.key === 'ArrowLeft' ? -1 : 1 };
  if (e.ctrlKey && e.key.toLowerCase() === 'n') return { kind: 'new' };
  if (list.length === 0 || e.altKey || e.ctrlKey || e.metaKey) return null;
  const last = list.length - 1;
  if (e.key === 'ArrowDown') return { kind: 'focus', index: Math.min(index + 1, last) };
  if (e.key === 'ArrowUp') return { kind: 'focus', index: Math.max(index - 1, 0) };
  if (e.key === 'Home') return { kind: 'focus', index: 0 };
  if (e.key === 'End') return { kind: 'focus', index: last };
  const status = list[Math.min(index, last)].status;
  const act = (action: ReservationAction, when: boolean): ReservationKeyResult => (when ? { kind: 'action', action } : null);
  switch (e.key.toLowerCase()) {
    case 'enter':
    case ' ': {
      const a = primaryAction(status);
      return a ? { kind: 'action', action: a } : null;
    }
    case 'e':
      return reservationClosed(status) ? null : { kind: 'edit' };
    case 'c':
      return act('confirm', status === 'pending');
    case 's':
      return act('seat', status === 'confirmed');
    case 'x':
      return act('complete', status === 'seated');
    case 'n':
      return act('no_show', status === 'confirmed');
    case 'delete':
    case 'backspace':
      return act('cancel', !reservationClosed(status));
    default:
      return null;
  }
}

/** Moves a YYYY-MM-DD date by whole calendar days. */
export function shiftDate(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number);
  const t = new Date(y, m - 1, d + days);
  return `${t.getFullYear()}-${String(t.getMonth() + 1).padStart(2, '0')}-${String(t.getDate()).padStart(2, '0')}`;
}

/** The 26 bookable half hours from 10:00 to 22:30. */
export const RESERVATION_TIMES = Array.from({ length: 26 }, (_, i) => `${String(10 + Math.floor(i / 2)).padStart(2, '0')}:${i % 2 ? '30' : '00'}`);

export interface ReservationDraft {
  name: string;
  phone: string;
  partySize: string;
  date: string;
  time: string;
}

const wholeBetween = (v: string, lo: number, hi: number) => /^\s*\d+\s*$/.test(v) && Number(v) >= lo && Number(v) <= hi;

/** The booking forms' checks in the order the cashier is told; the edit form leaves the phone's shape to the back end. */
export function reservationFormError(d: ReservationDraft, checkPhoneShape: boolean): string | null {
  if (!d.name.trim()) return 'Customer name is required';
  if (!d.phone.trim()) return 'Phone number is required';
  if (checkPhoneShape && !/^[6-9]\d{9}$/.test(d.phone.replace(/\s/g, ''))) return 'Please enter a valid 10-digit Indian phone number';
  if (!wholeBetween(d.partySize, 1, 50)) return 'Party size must be between 1 and 50';
  if (!d.date) return 'Reservation date is required';
  if (!d.time) return 'Reservation time is required';
  return null;
}

export const partySizeOk = (v: string) => wholeBetween(v, 1, 50);

// ---- wait-list -------------------------------------------------------------------

/** The line above the wait-list. */
export function waitlistSummary(filter: string, entries: Pick<WaitlistEntry, 'status'>[]): string {
  if (filter === 'waiting' || filter === 'all') {
    const n = entries.filter((e) => e.status === 'waiting').length;
    return `${n} ${n === 1 ? 'party' : 'parties'} waiting`;
  }
  return `Showing ${counted(entries.length, `${filter} entry`, `${filter} entries`)}`;
}

/** How long ago an entry was added, read from the local time of day in its timestamp. */
export function waitedFor(createdAt: string, now: Date = new Date()): string {
  const m = /T?(\d{2}):(\d{2})/.exec(createdAt.slice(10)) ?? /(\d{2}):(\d{2})/.exec(createdAt);
  if (!m) return '';
  const then = Number(m[1]) * 60 + Number(m[2]);
  const minutes = Math.max(0, now.getHours() * 60 + now.getMinutes() - then);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m ago`;
}

// ---- operations log --------------------------------------------------------------

/** An operation's or a detail's name as the log writes it: "update_covers" reads "Update Covers". */
export const operationLabel = (name: string) => name.replace(/_/g, ' ').replace(/\b\w/g, (c) => c.toUpperCase());

/** The entries whose user, details or reason hold the text, ignoring case. */
export function searchOperations<T extends { performedByName: string | null; details: string | null; reason: string | null }>(rows: T[], text: string): T[] {
  const q = text.trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => [r.performedByName, r.details, r.reason].some((f) => f?.toLowerCase().includes(q)));
}
