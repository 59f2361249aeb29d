// What the audit screens show and write, kept apart from the screens so that it reads (and
// is tested) as rules: the choices of the selects, labels, badge styles, the on-page search,
// the CSV file and the texts of an integrity check.
import type { AuditIntegrityReport, AuditLog } from '@/lib/bindings';
import { counted } from '@/lib/format';

export const ALL = '__all__';
export const AUDIT_LIST_LIMIT = 200;

export const SYSTEM_ACTIONS: readonly (readonly [string, string])[] = [
  ['login', 'Login'],
  ['pin_login', 'PIN Login'],
  ['logout', 'Logout'],
  ['app_unlock_failed', 'App Unlock Failed'],
  ['user_created', 'User Created'],
  ['user_updated', 'User Updated'],
  ['user_account_unlocked', 'Account Unlocked'],
  ['profile_updated', 'Profile Updated'],
  ['owner_password_recovered', 'Password Recovered'],
  ['order_cancel', 'Order Cancel'],
  ['order_item_cancel', 'Item Cancel'],
  ['order_refund', 'Order Refund'],
  ['partial_refund', 'Partial Refund'],
  ['refund_process', 'Refund Process'],
  ['discount_apply', 'Discount Applied'],
  ['discount_remove', 'Discount Removed'],
  ['comp_item', 'Comp Item'],
  ['uncomp_item', 'Uncomp Item'],
  ['role_created', 'Role Created'],
  ['role_updated', 'Role Updated'],
  ['role_deleted', 'Role Deleted'],
  ['role_assigned', 'Role Assigned'],
  ['customer_update', 'Customer Updated'],
  ['customer_delete', 'Customer Deleted'],
  ['customer_list_view', 'Customer List Viewed'],
  ['cash_declaration', 'Cash Declaration'],
  ['z_report_close', 'Z-Report Close'],
  ['recovery_key_regenerated', 'Recovery Key Regen'],
  ['tax_charge_settings_changed', 'Tax/Charge Changed'],
  ['reservation_created', 'Reservation Created'],
  ['reservation_confirmed', 'Reservation Confirmed'],
  ['reservation_seated', 'Reservation Seated'],
  ['reservation_completed', 'Reservation Completed'],
  ['reservation_no_show', 'Reservation No-Show'],
  ['reservation_cancelled', 'Reservation Cancelled'],
  ['credit_charge', 'Credit Charge'],
  ['credit_payment', 'Credit Payment'],
  ['credit_adjustment', 'Credit Adjustment'],
  ['credit_reversal', 'Credit Reversal'],
  ['database_restored', 'Database Restored'],
  ['audit_key_made_anew', 'Audit Key Made Anew'],
];

export const SYSTEM_ENTITIES: readonly (readonly [string, string])[] = [
  ['order', 'Order'],
  ['order_item', 'Order Item'],
  ['payment', 'Payment'],
  ['user', 'User'],
  ['customer', 'Customer'],
  ['role', 'Role'],
  ['menu_item', 'Menu Item'],
  ['category', 'Category'],
  ['session', 'Session'],
  ['settings', 'Settings'],
  ['reservation', 'Reservation'],
  ['credit_transactions', 'Credit Transaction'],
];

export const RESERVATION_ACTIONS: readonly (readonly [string, string])[] = [
  ['reservation_created', 'Created'],
  ['reservation_confirmed', 'Confirmed'],
  ['reservation_seated', 'Seated'],
  ['reservation_completed', 'Completed'],
  ['reservation_no_show', 'No-Show'],
  ['reservation_cancelled', 'Cancelled'],
];

/** order_item_cancel → Order Item Cancel. */
export function humanize(text: string): string {
  return text
    .split('_')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');
}

export type BadgeStyle = 'default' | 'secondary' | 'destructive' | 'outline';

export function systemBadge(action: string): BadgeStyle {
  if (/cancel|delete|failed/.test(action)) return 'destructive';
  if (/login|unlock|created/.test(action)) return 'default';
  if (/refund|remove/.test(action)) return 'outline';
  return 'secondary';
}

export function reservationBadge(action: string): BadgeStyle {
  if (/cancelled|no_show/.test(action)) return 'destructive';
  if (/created/.test(action)) return 'default';
  if (/confirmed|completed/.test(action)) return 'secondary';
  return 'outline';
}

/** The parsed details of a row: an object, or nothing when absent or not JSON. */
export function parsedDetails(details: string | null): Record<string, unknown> | null {
  if (!details) return null;
  try {
    const value: unknown = JSON.parse(details);
    return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The rows whose named fields contain `search`, ignoring case; all rows for an empty search. */
export function searchRows(rows: readonly AuditLog[], search: string, fields: readonly (keyof AuditLog)[]): AuditLog[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...rows];
  return rows.filter((row) => fields.some((f) => typeof row[f] === 'string' && (row[f] as string).toLowerCase().includes(needle)));
}

export const SYSTEM_SEARCH_FIELDS = ['username', 'entityId', 'action', 'details'] as const;
export const RESERVATION_SEARCH_FIELDS = ['username', 'entityId', 'details'] as const;

const quoted = (cell: string | null | undefined) => `"${(cell ?? '').replace(/"/g, '""')}"`;

export function auditCsv(rows: readonly AuditLog[]): string {
  const header = ['Timestamp', 'User', 'Action', 'Entity Type', 'Entity ID', 'Terminal', 'Details'].join(',');
  const lines = rows.map((r) =>
    [r.createdAt, r.username ?? '[SYSTEM]', r.action, r.entityType, r.entityId, r.terminalId, r.details].map(quoted).join(','),
  );
  return [header, ...lines].join('\n');
}

export function auditCsvName(startDate: string, endDate: string): string {
  return `audit-logs-${startDate}-to-${endDate}.csv`;
}

const legacy = (r: AuditIntegrityReport) => (r.legacyEntries > 0 ? `, ${r.legacyEntries} legacy unchecked` : '');
// Entries an earlier till signed before a restore: no key here checks them, the restore's entry vouches for them.
const earlier = (r: AuditIntegrityReport) => (r.earlierKeyNote ? `; ${r.earlierKeyNote}` : '');

export function verifyToast(r: AuditIntegrityReport): string {
  return r.isValid
    ? `Integrity verified: ${r.verifiedEntries}/${r.totalEntries} entries valid${legacy(r)}${earlier(r)}`
    : `Integrity check failed: ${r.firstInvalidReason ?? ''}`;
}

export function verifyStrip(r: AuditIntegrityReport): string {
  return r.isValid
    ? `Hash chain intact: ${r.verifiedEntries}/${r.totalEntries} entries verified${legacy(r)}${earlier(r)}`
    : `Hash chain broken at entry ${r.firstInvalidId ?? ''}: ${r.firstInvalidReason ?? ''}`;
}

/** "Showing 12 entries", with "(limit 200)" at the limit and what the search left out. */
export function countLine(shown: number, received: number): string {
  const limit = shown === AUDIT_LIST_LIMIT ? ` (limit ${AUDIT_LIST_LIMIT})` : '';
  const filtered = shown < received ? ` (filtered from ${received})` : '';
  return `Showing ${counted(shown, 'entry', 'entries')}${limit}${filtered}`;
}
