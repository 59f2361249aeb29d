import { describe, expect, it } from 'vitest';
import {
  coversError,
  cycleSection,
  moveTableFocus,
  operationLabel,
  searchOperations,
  reservationFormError,
  reservationKey,
  shiftDate,
  tableFormError,
  waitedFor,
  waitlistSummary,
} from '@/features/tables/table-rules';

describe('table keys', () => {
  it.each([
    ['ArrowRight', 0, 10, 1],
    ['ArrowRight', 9, 10, 9],
    ['ArrowLeft', 0, 10, 0],
    ['ArrowDown', 1, 10, 5],
    // Fewer than four places below: the last table, not nothing.
    ['ArrowDown', 7, 10, 9],
    ['ArrowUp', 2, 10, 0],
    ['Home', 7, 10, 0],
    ['End', 2, 10, 9],
    ['Enter', 2, 10, null],
    ['ArrowRight', 0, 0, null],
  ] as const)('%s from %i over %i tables goes to %s', (key, from, count, to) => {
    expect(moveTableFocus(key, from, count)).toBe(to);
  });

  it('cycles sections through all sections, wrapping both ways', () => {
    const s = ['main', 'outdoor'];
    expect(cycleSection(null, s, 1)).toBe('main');
    expect(cycleSection('outdoor', s, 1)).toBeNull();
    expect(cycleSection(null, s, -1)).toBe('outdoor');
    expect(cycleSection('main', s, -1)).toBeNull();
  });
});

describe('table forms', () => {
  it.each([
    [' ', 'main', '4', 'Table number is required'],
    ['T9', ' ', '4', 'Section is required'],
    ['T9', 'main', '0', 'Capacity must be between 1 and 50'],
    ['T9', 'main', '51', 'Capacity must be between 1 and 50'],
    ['T9', 'main', '2.5', 'Capacity must be between 1 and 50'],
    ['T9', 'main', '', 'Capacity must be between 1 and 50'],
    ['T9', 'main', '50', null],
  ])('number %j, section %j, capacity %j: %s', (n, s, c, wanted) => {
    expect(tableFormError(n, s, c)).toBe(wanted);
  });

  it('keeps covers between 1 and the capacity, naming it', () => {
    expect(coversError('0', 4)).toBe('Covers must be at least 1');
    expect(coversError('', 4)).toBe('Covers must be at least 1');
    expect(coversError('5', 4)).toBe('Covers cannot exceed table capacity (4)');
    expect(coversError('4', 4)).toBeNull();
  });
});

describe('reservation forms', () => {
  const ok = { name: 'Asha', phone: '9876543210', partySize: '2', date: '2026-12-19', time: '19:00' };
  it.each([
    [{ name: '  ' }, true, 'Customer name is required'],
    [{ phone: ' ' }, true, 'Phone number is required'],
    [{ phone: '98765 43210' }, true, null],
    [{ phone: '5876543210' }, true, 'Please enter a valid 10-digit Indian phone number'],
    [{ phone: '5876543210' }, false, null],
    [{ partySize: '0' }, true, 'Party size must be between 1 and 50'],
    [{ partySize: '51' }, false, 'Party size must be between 1 and 50'],
    [{ date: '' }, true, 'Reservation date is required'],
    [{ time: '' }, true, 'Reservation time is required'],
  ])('%j (phone shape checked: %s): %s', (over, shape, wanted) => {
    expect(reservationFormError({ ...ok, ...over }, shape)).toBe(wanted);
  });
});

describe('reservation keys', () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, altKey: false, ctrlKey: false, metaKey: false, ...mods });
  const list = [{ status: 'pending' }, { status: 'confirmed' }, { status: 'seated' }, { status: 'no_show' }];
  it.each([
    ['Enter', 0, { kind: 'action', action: 'confirm' }],
    ['Enter', 1, { kind: 'action', action: 'seat' }],
    [' ', 2, { kind: 'action', action: 'complete' }],
    ['Enter', 3, null],
    ['n', 0, null],
    ['N', 1, { kind: 'action', action: 'no_show' }],
    ['c', 1, null],
    ['s', 1, { kind: 'action', action: 'seat' }],
    ['x', 2, { kind: 'action', action: 'complete' }],
    ['Delete', 2, { kind: 'action', action: 'cancel' }],
    ['Backspace', 3, null],
    ['e', 3, null],
    ['E', 0, { kind: 'edit' }],
    ['ArrowDown', 3, { kind: 'focus', index: 3 }],
    ['ArrowUp', 0, { kind: 'focus', index: 0 }],
    ['End', 0, { kind: 'focus', index: 3 }],
  ] as const)('%j on card %i', (k, at, wanted) => {
    expect(reservationKey(key(k), at, list)).toEqual(wanted);
  });

  it('moves the day and opens a booking even with no reservations', () => {
    expect(reservationKey(key('ArrowLeft', { altKey: true }), 0, [])).toEqual({ kind: 'day', step: -1 });
    expect(reservationKey(key('n', { ctrlKey: true }), 0, [])).toEqual({ kind: 'new' });
    expect(reservationKey(key('Enter'), 0, [])).toBeNull();
  });

  it('moves dates across month and year ends', () => {
    expect(shiftDate('2026-12-31', 1)).toBe('2027-01-01');
    expect(shiftDate('2026-03-01', -1)).toBe('2026-02-28');
  });
});

describe('wait-list texts', () => {
  it.each([
    ['waiting', [{ status: 'waiting' }], '1 party waiting'],
    ['all', [{ status: 'seated' }, { status: 'waiting' }, { status: 'waiting' }], '2 parties waiting'],
    ['seated', [{ status: 'seated' }], 'Showing 1 seated entry'],
    ['seated', [{ status: 'seated' }, { status: 'seated' }], 'Showing 2 seated entries'],
  ])('%s filter: %s', (filter, entries, text) => {
    expect(waitlistSummary(filter, entries)).toBe(text);
  });

  it.each([
    ['2026-12-19T12:00:30', 'Just now'],
    ['2026-12-19T11:15:00', '45m ago'],
    ['2026-12-19 09:55:00', '2h 5m ago'],
  ])('added at %s reads %s at noon', (createdAt, text) => {
    expect(waitedFor(createdAt, new Date(2026, 11, 19, 12, 0, 50))).toBe(text);
  });
});

describe('table operations log', () => {
  const entry = (over: object) => ({ id: 'x', performedByName: null, details: null, reason: null, ...over });
  it('names operations and detail keys in words', () => {
    expect(operationLabel('update_covers')).toBe('Update Covers');
    expect(operationLabel('sourceTableIds')).toBe('SourceTableIds');
  });

  it('searches user, details and reason without regard to case, and keeps all for an empty text', () => {
    const rows = [entry({ id: 'a', performedByName: 'Asha' }), entry({ id: 'b', details: '{"from":"T4"}' }), entry({ id: 'c', reason: 'Guest moved' })];
    expect(searchOperations(rows, 'asha').map((r) => r.id)).toEqual(['a']);
    expect(searchOperations(rows, 't4').map((r) => r.id)).toEqual(['b']);
    expect(searchOperations(rows, 'MOVED').map((r) => r.id)).toEqual(['c']);
    expect(searchOperations(rows, ' ')).toHaveLength(3);
  });
});
