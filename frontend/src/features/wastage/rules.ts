// What the food wastage screens decide without the back end: the recording's checks and the
// input it sends, the value shown while typing, the history's filter and its labels.
import type { FoodWastageFilterFull, FoodWastageRecord, RecordFoodWastageInput } from '@/lib/bindings';
import { localDateKey } from '@/lib/format';

export interface WastageForm {
  stockItemId: string;
  categoryId: string;
  locationId: string;
  quantity: string;
  reason: string;
  notes: string;
}

export const EMPTY_FORM: WastageForm = { stockItemId: '', categoryId: '', locationId: '', quantity: '', reason: '', notes: '' };

/** The quantity as typed, read as a decimal number; NaN when it is not one. */
export function quantityOf(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

/**
 * The first check the form fails, or null. The upper limit is the command's to refuse, so
 * that its own text is the one staff see.
 */
export function wastageRefusal(form: WastageForm): string | null {
  if (!form.stockItemId) return 'Please select a stock item';
  if (!form.categoryId) return 'Please select a waste category';
  if (!form.locationId) return 'Please select a location';
  const quantity = quantityOf(form.quantity);
  if (!Number.isFinite(quantity) || quantity <= 0) return 'Quantity must be greater than 0';
  if (!form.reason.trim()) return 'Reason is required';
  return null;
}

/** The recording's input: texts trimmed, empty notes and a missing photo left out. */
export function wastageInput(form: WastageForm, photoPath?: string): RecordFoodWastageInput {
  const notes = form.notes.trim();
  return {
    stockItemId: form.stockItemId,
    locationId: form.locationId,
    categoryId: form.categoryId,
    quantity: quantityOf(form.quantity),
    reason: form.reason.trim(),
    ...(notes ? { notes } : {}),
    ...(photoPath ? { photoPath } : {}),
  };
}

/** What the typed quantity is worth at the item's cost: 0 while either is missing. */
export function estimatedValue(quantityText: string, costPerUnit: number | null | undefined): number {
  const quantity = quantityOf(quantityText);
  return (Number.isFinite(quantity) ? quantity : 0) * (costPerUnit ?? 0);
}

/** The history's first range: the last seven days to today, as local dates. */
export function initialRange(now: Date = new Date()): { from: string; to: string } {
  const weekAgo = new Date(now);
  weekAgo.setDate(weekAgo.getDate() - 7);
  return { from: localDateKey(weekAgo), to: localDateKey(now) };
}

/** The history's filter: the end date reaches to the last second of its day. */
export function historyFilter(from: string, to: string): FoodWastageFilterFull {
  return { dateFrom: from, dateTo: `${to}T23:59:59`, limit: 200 };
}

/** Who decided a record: the approver or the rejecter, "-" while it waits or when unknown. */
export function processedBy(record: Pick<FoodWastageRecord, 'status' | 'approvedBy' | 'rejectedBy'>): string {
  const who = record.status === 'approved' ? record.approvedBy : record.status === 'rejected' ? record.rejectedBy : null;
  return who || '-';
}

export type StatusTone = 'approved' | 'pending' | 'rejected' | 'other';

export function statusLabel(status: string): { text: string; tone: StatusTone } {
  switch (status) {
    case 'approved':
      return { text: 'Approved', tone: 'approved' };
    case 'pending':
      return { text: 'Pending', tone: 'pending' };
    case 'rejected':
      return { text: 'Rejected', tone: 'rejected' };
    default:
      return { text: status, tone: 'other' };
  }
}

/** A category's name and description as the card sends them: trimmed, an empty description left out. */
export function categoryInput(name: string, description: string): { name: string; description?: string } | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  const text = description.trim();
  return text ? { name: trimmed, description: text } : { name: trimmed };
}
