// How stock figures and the codes stored with them read on a screen or in an export.
// Quantities come out of floating-point sums (0.1 + 0.05 and the like) and the records
// keep machine codes ("purchase_order", "low_stock_location"); a person reads neither.

/** A quantity to at most `decimals` places, trailing zeros dropped, never "-0": "-0.15", "12", "2.5". */
export function formatQuantity(value: number, decimals = 3): string {
  if (!Number.isFinite(value)) return '0';
  const factor = 10 ** decimals;
  const rounded = Math.round(value * factor) / factor;
  if (rounded === 0) return '0';
  return String(Number(rounded.toFixed(decimals)));
}

/** "2.5 kg"; a quantity without a unit reads as the bare number. */
export const quantityWithUnit = (value: number, unit: string | null | undefined): string => (unit ? `${formatQuantity(value)} ${unit}` : formatQuantity(value));

const CODE_LABELS: Record<string, string> = {
  // stock movement types
  stock_in: 'Stock In',
  stock_out: 'Stock Out',
  bottle_open: 'Bottle Opened',
  // stock movement reasons
  opening_stock: 'Opening Stock',
  purchase_order: 'Purchase Order',
  customer_return: 'Customer Return',
  found_in_count: 'Found in Count',
  physical_count: 'Physical Count',
  transfer_out: 'Transfer Out',
  bar_transfer: 'Bar Transfer',
  system_reconciliation: 'System Reconciliation',
  po_receipt_reversal: 'Receipt Reversed',
  // stock alert types
  low_stock: 'Low Stock',
  low_stock_location: 'Low Stock at Location',
  expiry_warning: 'Expiry Warning',
  stock_drift: 'Stock Drift',
  auto_reorder: 'Auto Reorder',
};

// A stored code is lower case with underscores and no blanks; a reason typed by a person
// ("Shrinkage", "Auto-deduction on KOT completion") is shown as it was written.
const CODE = /^[a-z][a-z0-9]*(_[a-z0-9]+)*$/;

/** A stored code as words ("found_in_count" → "Found in Count"); free text unchanged; "-" for none. */
export function codeLabel(code: string | null | undefined): string {
  if (!code) return '-';
  const known = CODE_LABELS[code];
  if (known) return known;
  if (!CODE.test(code)) return code;
  return code
    .split('_')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

const UUID = /\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b/gi;

const REFERENCE_KINDS: Record<string, string> = {
  kot_consumption: 'KOT',
  kot_cancel: 'KOT',
  purchase_order: 'PO',
  po_receipt_reversal: 'PO',
};

/** What a movement came from, by the number a person knows ("KOT K-T1-008", "PO PO-0003"), never an id. */
export function movementSource(m: { referenceType?: string | null; referenceNumber?: string | null }): string | null {
  if (!m.referenceType || ['initial', 'opening_stock', 'bar_transfer'].includes(m.referenceType)) return null;
  const kind = REFERENCE_KINDS[m.referenceType];
  if (kind) return m.referenceNumber ? `${kind} ${m.referenceNumber}` : null;
  return codeLabel(m.referenceType);
}

/** A movement's note with any stored id put as the number it stands for, or left out. */
export function movementNote(notes: string | null | undefined, referenceNumber?: string | null): string | null {
  if (!notes) return null;
  return notes.replace(UUID, referenceNumber ?? '').replace(/\s{2,}/g, ' ').trim() || null;
}

/** Who moved the stock: the account's display name; a name whose account is gone says so. */
export function movedBy(createdBy: string | null | undefined, createdByName?: string | null): string | null {
  if (createdByName) return createdByName;
  if (!createdBy) return null;
  if (createdBy === 'System') return 'System';
  return createdBy.replace(UUID, '') === '' ? 'a removed account' : `${createdBy} (account removed)`;
}
