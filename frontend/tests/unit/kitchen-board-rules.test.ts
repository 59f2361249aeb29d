import { describe, expect, it } from 'vitest';
import type { Kot } from '@/lib/bindings';
import {
  ageMinutes,
  boardTickets,
  withLineQuantity,
  withoutTicket,
  cancelNeedsPin,
  cancelReason,
  cancelledText,
  groupByStation,
  pinComplete,
  ageText,
  clampSelection,
  DEFAULT_THRESHOLDS,
  durationBand,
  DURATION_BOUNDS,
  durationText,
  EXPO_CRITICAL_SECONDS,
  EXPO_WARNING_SECONDS,
  expoEntries,
  waitText,
  emptyTabText,
  headline,
  moveSelection,
  openTicketsOf,
  rushBannerText,
  summarize,
  tabBadge,
  tabCount,
  ticketsForTab,
  typeBadge,
  urgency,
} from '@/features/kots/rules';

const item = (itemName: string, quantity: number, variantName: string | null = null) => ({
  id: `${itemName}-${quantity}`,
  kotId: '',
  orderItemId: '',
  itemName,
  variantName,
  quantity,
  cancelledQty: 0,
  notes: null,
  status: 'pending',
  createdAt: '',
});

function kot(id: string, status: string, minute: number, extra: Partial<Kot> = {}): Kot {
  return {
    id,
    orderId: `o-${id}`,
    kotNumber: id,
    station: 'kitchen',
    status,
    priority: 'normal',
    printed: false,
    printedAt: null,
    terminalId: 'T1',
    version: 1,
    createdAt: `2026-12-19T10:${String(minute).padStart(2, '0')}:00+05:30`,
    items: [],
    ...extra,
  };
}

describe("the board's own state", () => {
  const board = [
    kot('a', 'pending', 1, { items: [item('Dal', 2), item('Naan', 1)] }),
    kot('b', 'cancelled', 2, { items: [item('Tea', 1)] }),
    kot('c', 'preparing', 3, { items: [item('Paneer', 0), item('Roti', 3)] }),
  ];
  const shown = (kots: Kot[]) => kots.map((k) => `${k.id}:${k.items.map((i) => `${i.itemName}x${i.quantity}`).join(',')}`);

  it('leaves out cancelled tickets and lines with nothing left', () => {
    expect(shown(boardTickets(board))).toEqual(['a:Dalx2,Naanx1', 'c:Rotix3']);
  });

  it.each([
    ['a ticket cancelled', withoutTicket(board, 'a'), ['c:Rotix3']],
    ['part of a line cancelled', withLineQuantity(board, 'a', 'Dal-2', 1), ['a:Dalx1,Naanx1', 'c:Rotix3']],
    ['a whole line cancelled', withLineQuantity(board, 'a', 'Naan-1', 0), ['a:Dalx2', 'c:Rotix3']],
    ['a line of another ticket', withLineQuantity(board, 'x', 'Dal-2', 0), ['a:Dalx2,Naanx1', 'c:Rotix3']],
  ] as const)('after %s', (_name, after, want) => {
    expect(shown(boardTickets(after))).toEqual(want);
  });
});

describe('tabs and card order', () => {
  const board = [
    kot('old', 'pending', 1),
    kot('rush-late', 'preparing', 9, { priority: 'rush' }),
    kot('mid', 'acknowledged', 5),
    kot('rush-early', 'pending', 7, { priority: 'rush' }),
    kot('ready', 'ready', 2),
    kot('cancelled', 'cancelled', 3),
    ...Array.from({ length: 12 }, (_, i) => kot(`done-${i}`, i % 2 ? 'served' : 'completed', 10 + i)),
  ];

  it.each([
    ['active', ['rush-early', 'rush-late', 'old', 'mid']],
    ['pending', ['rush-early', 'old']],
    ['preparing', ['rush-late', 'mid']],
    ['ready', ['ready']],
  ] as const)('%s: rush first, then oldest first', (tab, ids) => {
    expect(ticketsForTab(board, tab).map((k) => k.id)).toEqual(ids);
  });

  it('Done keeps the ten newest completed or served tickets, newest first, and has no badge', () => {
    const done = ticketsForTab(board, 'done').map((k) => k.id);
    expect(done).toEqual(['done-11', 'done-10', 'done-9', 'done-8', 'done-7', 'done-6', 'done-5', 'done-4', 'done-3', 'done-2']);
    expect(tabBadge(openTicketsOf(board), 'done')).toBeNull();
  });

  it('compares creation times as times, not as text across time zones', () => {
    const a = kot('a', 'pending', 0, { createdAt: '2026-12-19T10:00:00+05:30' }); // 04:30 UTC
    const b = kot('b', 'pending', 0, { createdAt: '2026-12-19T04:00:00Z' });
    expect(ticketsForTab([a, b], 'active').map((k) => k.id)).toEqual(['b', 'a']);
  });

  it("counts a whole board's open tickets status by status, cancelled and done ones left out", () => {
    expect(openTicketsOf(board)).toEqual({ pending: 2, acknowledged: 1, preparing: 1, ready: 1 });
  });

  it("badges count what the kitchen has open of the tab, whatever is loaded, and disappear at zero", () => {
    expect(tabBadge(openTicketsOf(board), 'active')).toBe(4);
    expect(tabBadge(openTicketsOf([kot('x', 'ready', 1)]), 'pending')).toBeNull();
    // 130 open, of which a screen may have loaded a page of 100: the counts are the 130's.
    const open = { pending: 22, acknowledged: 5, preparing: 3, ready: 120 };
    expect((['active', 'pending', 'preparing', 'ready', 'done'] as const).map((t) => [t, tabCount(open, t), tabBadge(open, t)])).toEqual([
      ['active', 30, 30],
      ['pending', 22, 22],
      ['preparing', 8, 8],
      ['ready', 120, 120],
      ['done', null, null],
    ]);
  });
});

describe('age and urgency', () => {
  const created = '2026-12-19T10:00:00Z';
  const at = (m: number) => Date.parse(created) + m * 60_000;

  it.each([
    [0.5, 'Just now'],
    [1, '1m ago'],
    [12, '12m ago'],
    [59.9, '59m ago'],
    [65, '1h 5m ago'],
    [-3, 'Just now'],
  ])('after %s min reads %s', (m, text) => {
    expect(ageText(ageMinutes(created, at(m)))).toBe(text);
  });

  it.each([
    ['pending', 9, 'normal'],
    ['pending', 10, 'warning'],
    ['preparing', 12, 'warning'],
    ['acknowledged', 15, 'overdue'],
    ['ready', 40, 'normal'],
    ['completed', 40, 'normal'],
    ['cancelled', 40, 'normal'],
  ])('%s at %s min is %s with the default thresholds', (status, m, expected) => {
    expect(urgency(status, m, DEFAULT_THRESHOLDS)).toBe(expected);
  });

  it('follows thresholds from the settings', () => {
    expect(urgency('pending', 5, { warningThreshold: 3, overdueThreshold: 5 })).toBe('overdue');
  });
});

describe('durations of the metrics view', () => {
  it.each([
    [0.5, '30s'],
    [12.25, '12.3 min'],
    [75, '1h 15m'],
    [0, 'N/A'],
    [Number.NaN, 'N/A'],
    [59.99, '60.0 min'],
    [120.6, '2h 1m'],
  ])('%s minutes reads %s', (m, text) => {
    expect(durationText(m)).toBe(text);
  });

  it.each([
    [9.9, DURATION_BOUNDS.ticket, 'good'],
    [10, DURATION_BOUNDS.ticket, 'fair'],
    [15, DURATION_BOUNDS.ticket, 'slow'],
    [1, DURATION_BOUNDS.acknowledge, 'good'],
    [4, DURATION_BOUNDS.acknowledge, 'fair'],
    [12, DURATION_BOUNDS.prepare, 'slow'],
  ] as const)('%s min against %j is %s', (m, bounds, band) => {
    expect(durationBand(m, bounds)).toBe(band);
  });
});

describe('all-day summary', () => {
  it('groups open tickets by name and variant, counts tickets and stations, largest total first', () => {
    const { activeKots, groups } = summarize([
      kot('1', 'pending', 1, { items: [item('Dal Makhani', 1), item('Naan', 2, 'Butter')] }),
      kot('2', 'preparing', 2, { items: [item('Naan', 3, 'Butter'), item('Naan', 1, 'Plain')] }),
      kot('3', 'ready', 3, { station: 'tandoor', items: [item('Naan', 1, 'Butter')] }),
      kot('4', 'completed', 4, { items: [item('Dal Makhani', 9)] }),
      kot('5', 'cancelled', 5, { items: [item('Dal Makhani', 9)] }),
    ]);
    expect(activeKots).toBe(3);
    expect(groups).toEqual([
      { itemName: 'Naan', variantName: 'Butter', kotCount: 3, stations: ['kitchen', 'tandoor'], totalQuantity: 6 },
      { itemName: 'Dal Makhani', variantName: null, kotCount: 1, stations: ['kitchen'], totalQuantity: 1 },
      { itemName: 'Naan', variantName: 'Plain', kotCount: 1, stations: ['kitchen'], totalQuantity: 1 },
    ]);
  });

  it('counts a ticket once even when two of its lines are the same item', () => {
    const { groups } = summarize([kot('1', 'pending', 1, { items: [item('Tea', 1), item('Tea', 2)] })]);
    expect(groups[0]).toMatchObject({ kotCount: 1, totalQuantity: 3 });
  });
});

describe('keyboard selection', () => {
  it.each([
    [null, 3, 'next', 0],
    [null, 3, 'previous', 0],
    [0, 3, 'next', 1],
    [2, 3, 'next', 2],
    [0, 3, 'previous', 0],
    [1, 0, 'next', null],
  ] as const)('from %s of %s, %s goes to %s', (from, count, dir, to) => {
    expect(moveSelection(from, count, dir)).toBe(to);
  });

  it.each([
    [4, 2, 1],
    [1, 0, null],
    [null, 5, null],
    [1, 5, 1],
  ])('a selection at %s on a tab of %s cards becomes %s', (from, count, to) => {
    expect(clampSelection(from, count)).toBe(to);
  });
});

describe('card top line', () => {
  it.each([
    [{ orderType: 'dine_in', tableNumber: 'T2' }, 'Dine-in', 'Table T2'],
    [{ orderType: 'dine_in' }, 'Dine-in', null],
    [{ orderType: 'takeaway', customerName: 'Asha' }, 'Takeaway', 'Asha'],
    [{ orderType: 'delivery', source: 'pos' }, 'Delivery', null],
    [{ orderType: 'delivery', source: 'zomato', platformOrderNumber: '881' }, 'Zomato', 'Zomato #881'],
    [{ orderType: 'delivery', source: 'swiggy' }, 'Swiggy', 'Swiggy'],
    [{ orderType: 'delivery', source: 'ondc' }, 'ondc', 'ondc #7'],
    [{}, null, null],
  ] as const)('%j: badge %s, headline %s', (k, badge, head) => {
    const withNumber = 'source' in k && k.source === 'ondc' ? { ...k, platformOrderNumber: '7' } : k;
    expect(typeBadge(withNumber)).toBe(badge);
    expect(headline(withNumber)).toBe(head);
  });

  it.each([
    [1, true, '1 RUSH ORDER - Priority Attention Required'],
    [3, true, '3 RUSH ORDERS - Priority Attention Required'],
    [3, false, '3 RUSH'],
  ])('rush banner for %s (wide %s)', (n, wide, text) => {
    expect(rushBannerText(n, wide)).toBe(text);
  });
});

describe('KOT panel and cancel dialog', () => {
  it.each([
    ['pending', false],
    ['acknowledged', false],
    ['preparing', true],
    ['ready', true],
  ])('a %s KOT asks for the manager PIN: %s', (status, asks) => {
    expect(cancelNeedsPin(status)).toBe(asks);
  });

  it.each([
    ['123', false],
    ['1234', true],
    ['12345', true],
    ['123456', true],
    ['1234567', false],
    ['12a4', false],
  ])('PIN %s is complete: %s', (pin, ok) => {
    expect(pinComplete(pin)).toBe(ok);
  });

  it.each([
    ['Wrong order', '', 'Wrong order'],
    ['Other', '  burnt  ', 'burnt'],
    ['Other', '   ', null],
  ])('reason %s with %j sends %s', (chosen, custom, sent) => {
    expect(cancelReason(chosen, custom)).toBe(sent);
  });

  it.each([
    [{ inventoryRestored: true, wastageRecorded: false, orderCancelled: false, tableReleased: false }, 'KOT K-1 cancelled - inventory restored'],
    [{ inventoryRestored: false, wastageRecorded: true, orderCancelled: true, tableReleased: true }, 'KOT K-1 cancelled - recorded as wastage, order cancelled, table released'],
    [{ inventoryRestored: false, wastageRecorded: false, orderCancelled: true, tableReleased: true }, 'KOT K-1 cancelled, order cancelled, table released'],
    [{ inventoryRestored: false, wastageRecorded: false, orderCancelled: false, tableReleased: true }, 'KOT K-1 cancelled'],
  ])('result %j reads %s', (r, text) => {
    expect(cancelledText('K-1', r)).toBe(text);
  });

  it('groups by station in the order of each group\'s oldest KOT', () => {
    const groups = groupByStation([
      kot('b1', 'pending', 5, { station: 'bar' }),
      kot('k1', 'pending', 1),
      kot('b0', 'pending', 3, { station: 'bar' }),
      kot('k2', 'pending', 7),
    ]);
    expect(groups.map((g) => [g.station, g.kots.map((k) => k.id)])).toEqual([
      ['kitchen', ['k1', 'k2']],
      ['bar', ['b0', 'b1']],
    ]);
  });
});

describe('what an empty tab says', () => {
  const waiting = Array.from({ length: 21 }, (_, i) => kot(`p${i}`, 'pending', i));
  it.each([
    ['preparing', waiting, null, 'No KOTs being prepared', '21 KOTs in Pending'],
    ['ready', [...waiting, kot('c', 'preparing', 30)], null, 'No KOTs ready', '21 KOTs in Pending · 1 KOT in Preparing'],
    ['pending', [], null, 'No pending KOTs', 'All orders have been completed'],
    ['active', [], null, 'No active KOTs', 'All orders have been completed'],
    ['active', [], 'Bar', 'No active KOTs for Bar', 'No orders for Bar station'],
    ['done', waiting, null, 'No completed KOTs yet', 'Completed and served KOTs show here'],
  ] as const)('%s with %#', (tab, kots, station, title, detail) => {
    expect(emptyTabText(openTicketsOf(kots), tab, station)).toEqual({ title, detail });
  });
});

describe('the pass', () => {
  const now = Date.parse('2026-12-19T10:30:00+05:30');
  const readyAgo = (seconds: number) => new Date(now - seconds * 1000).toISOString();

  it('queues only ready tickets, longest waiting first, at the same thresholds as the route', () => {
    expect([EXPO_WARNING_SECONDS, EXPO_CRITICAL_SECONDS]).toEqual([180, 300]);
    const board = [
      kot('a', 'ready', 1, { readyAt: readyAgo(179) }),
      kot('b', 'ready', 2, { readyAt: readyAgo(300) }),
      kot('c', 'preparing', 3),
      kot('d', 'served', 4, { readyAt: readyAgo(900) }),
      kot('e', 'ready', 5, { readyAt: readyAgo(180) }),
      kot('f', 'ready', 6, { readyAt: readyAgo(299) }),
    ];
    expect(expoEntries(board, now).map((e) => [e.kot.id, e.waitTimeSeconds, e.waitStatus])).toEqual([
      ['b', 300, 'critical'],
      ['f', 299, 'warning'],
      ['e', 180, 'warning'],
      ['a', 179, 'ok'],
    ]);
  });

  it('waits nothing for a ready time that is missing, unreadable or ahead of the clock', () => {
    const board = [kot('a', 'ready', 1), kot('b', 'ready', 2, { readyAt: 'soon' }), kot('c', 'ready', 3, { readyAt: new Date(now + 5000).toISOString() })];
    expect(expoEntries(board, now).map((e) => [e.waitTimeSeconds, e.waitStatus])).toEqual([
      [0, 'ok'],
      [0, 'ok'],
      [0, 'ok'],
    ]);
  });

  it.each([
    [0, '0s'],
    [59, '59s'],
    [60, '1m 00s'],
    [185, '3m 05s'],
    [3599, '59m 59s'],
    [3720, '1h 02m'],
  ])('reads a wait of %i s as %s', (seconds, text) => {
    expect(waitText(seconds)).toBe(text);
  });
});
