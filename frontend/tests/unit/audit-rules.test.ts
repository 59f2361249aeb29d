import { describe, expect, it } from 'vitest';
import { auditCsv, auditCsvName, countLine, humanize, parsedDetails, reservationBadge, searchRows, SYSTEM_SEARCH_FIELDS, RESERVATION_SEARCH_FIELDS, systemBadge, verifyStrip, verifyToast } from '@/features/audit/rules';
import { backupError, backupForm, backupInput, formatBackupSize, leadingWholeNumber, timeAgo } from '@/features/settings/rules';
import type { AuditLog, Settings } from '@/lib/bindings';
import { presetRange, type PeriodPreset } from '@/lib/date-periods';

const log = (over: Partial<AuditLog>): AuditLog => ({
  id: 'a',
  userId: null,
  username: null,
  action: 'login',
  entityType: null,
  entityId: null,
  details: null,
  terminalId: null,
  createdAt: '2026-03-10 09:00:00.000',
  previousHash: null,
  entryHash: null,
  ...over,
});

describe('date-period presets', () => {
  const keep = { startDate: '2026-01-02', endDate: '2026-01-05' };
  it.each<[PeriodPreset, string, string, string]>([
    ['today', '2026-03-10', '2026-03-10', '2026-03-10'],
    ['yesterday', '2026-03-01', '2026-02-28', '2026-02-28'],
    ['last7days', '2026-03-10', '2026-03-03', '2026-03-10'],
    ['last30days', '2026-03-10', '2026-02-08', '2026-03-10'],
    ['thisWeek', '2026-03-15', '2026-03-09', '2026-03-15'], // a Sunday: the Monday six days before
    ['thisWeek', '2026-03-09', '2026-03-09', '2026-03-09'],
    ['thisMonth', '2026-03-10', '2026-03-01', '2026-03-10'],
    ['lastMonth', '2026-03-31', '2026-02-01', '2026-02-28'],
    ['lastMonth', '2026-01-15', '2025-12-01', '2025-12-31'],
    ['lastQuarter', '2026-02-14', '2025-10-01', '2025-12-31'],
    ['lastQuarter', '2026-08-01', '2026-04-01', '2026-06-30'],
    ['ytd', '2026-03-10', '2026-01-01', '2026-03-10'],
    ['custom', '2026-03-10', '2026-01-02', '2026-01-05'],
  ])('%s on %s gives %s to %s', (preset, base, start, end) => {
    expect(presetRange(preset, base, keep)).toEqual({ startDate: start, endDate: end });
  });
});

describe('audit rows', () => {
  it('writes the CSV with quotes doubled, [SYSTEM] for no user and empty cells for absent values', () => {
    const rows = [log({ username: 'owner', action: 'order_cancel', entityType: 'order', entityId: 'o-1', details: '{"reason":"said \\"no\\""}', terminalId: 'T1' }), log({})];
    expect(auditCsv(rows)).toBe(
      'Timestamp,User,Action,Entity Type,Entity ID,Terminal,Details\n' +
        '"2026-03-10 09:00:00.000","owner","order_cancel","order","o-1","T1","{""reason"":""said \\""no\\""""}"\n' +
        '"2026-03-10 09:00:00.000","[SYSTEM]","login","","","",""',
    );
    expect(auditCsvName('2026-03-01', '2026-03-10')).toBe('audit-logs-2026-03-01-to-2026-03-10.csv');
  });

  it('searches the named fields ignoring case; the reservation tab does not search actions', () => {
    const rows = [log({ id: '1', username: 'Asha' }), log({ id: '2', action: 'refund_process' }), log({ id: '3', details: '{"note":"ASH tray"}' })];
    expect(searchRows(rows, 'ash', SYSTEM_SEARCH_FIELDS).map((r) => r.id)).toEqual(['1', '3']);
    expect(searchRows(rows, 'REFUND', SYSTEM_SEARCH_FIELDS).map((r) => r.id)).toEqual(['2']);
    expect(searchRows(rows, 'refund', RESERVATION_SEARCH_FIELDS)).toEqual([]);
    expect(searchRows(rows, '', SYSTEM_SEARCH_FIELDS)).toHaveLength(3);
  });

  it('labels, badges and details', () => {
    expect(humanize('order_item_cancel')).toBe('Order Item Cancel');
    expect(systemBadge('app_unlock_failed')).toBe('destructive');
    expect(systemBadge('user_created')).toBe('default');
    expect(systemBadge('discount_remove')).toBe('outline');
    expect(systemBadge('cash_declaration')).toBe('secondary');
    expect(reservationBadge('reservation_no_show')).toBe('destructive');
    expect(reservationBadge('reservation_seated')).toBe('outline');
    expect(parsedDetails('not json')).toBeNull();
    expect(parsedDetails(null)).toBeNull();
    expect(parsedDetails('{"a":1}')).toEqual({ a: 1 });
  });

  it('count line and integrity texts', () => {
    expect(countLine(200, 200)).toBe('Showing 200 entries (limit 200)');
    expect(countLine(3, 10)).toBe('Showing 3 entries (filtered from 10)');
    expect(countLine(1, 1)).toBe('Showing 1 entry');
    const valid = { isValid: true, totalEntries: 10, verifiedEntries: 8, legacyEntries: 2, firstInvalidId: null, firstInvalidReason: null };
    expect(verifyToast(valid)).toBe('Integrity verified: 8/10 entries valid, 2 legacy unchecked');
    expect(verifyStrip({ ...valid, legacyEntries: 0 })).toBe('Hash chain intact: 8/10 entries verified');
    const broken = { ...valid, isValid: false, firstInvalidId: 'e7', firstInvalidReason: 'Chain broken' };
    expect(verifyToast(broken)).toBe('Integrity check failed: Chain broken');
    expect(verifyStrip(broken)).toBe('Hash chain broken at entry e7: Chain broken');
    const restored = { ...valid, totalEntries: 12, verifiedEntries: 2, legacyEntries: 0, earlierKeyEntries: 10, earlierKeyNote: '10 entries signed on the till before the restore of 2026-03-14 10:05: their links hold' };
    expect(verifyStrip(restored)).toBe('Hash chain intact: 2/12 entries verified; 10 entries signed on the till before the restore of 2026-03-14 10:05: their links hold');
    expect(verifyToast(restored)).toBe('Integrity verified: 2/12 entries valid; 10 entries signed on the till before the restore of 2026-03-14 10:05: their links hold');
  });
});

describe('backup section rules', () => {
  it('formats sizes', () => {
    expect([1023, 1536, 2048, 5_242_880].map(formatBackupSize)).toEqual(['1023 B', '1.5 KB', '2.0 KB', '5.0 MB']);
  });

  it('reads number fields from their leading digits and keeps the last value otherwise', () => {
    expect(leadingWholeNumber('3.5', 7)).toBe(3);
    expect(leadingWholeNumber('', 7)).toBe(7);
    expect(leadingWholeNumber('40', 7)).toBe(40);
  });

  it('needs a folder only when switched on, and an emptied folder is not sent', () => {
    const form = backupForm({ backupEnabled: false, backupFolderPath: null, backupRetentionCount: 7, backupIntervalHours: 4 } as Settings);
    expect(form).toEqual({ enabled: false, folder: '', retention: 7, interval: 4 });
    expect(backupError({ ...form, enabled: true })).toBe('Please select a backup folder');
    expect(backupError(form)).toBeNull();
    expect(backupInput(form)).toEqual({ backupEnabled: false, backupRetentionCount: 7, backupIntervalHours: 4 });
    expect(backupInput({ ...form, folder: '/b' }).backupFolderPath).toBe('/b');
  });

  it('says how long ago', () => {
    const now = new Date(2026, 2, 10, 12, 0, 0);
    expect(timeAgo(new Date(2026, 2, 10, 10, 0, 0), now)).toBe('about 2 hours ago');
    expect(timeAgo(new Date(2026, 2, 10, 11, 55, 0), now)).toBe('5 minutes ago');
  });
});
