// The browser kitchen display's own sign-in storage and the shapes it turns the routes'
// answers into.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  AUTH_KEY,
  DEVICE_ID_KEY,
  TAB_ID_KEY,
  boardAddress,
  expoAddress,
  deviceId,
  kdsSocketUrl,
  nextAttempt,
  nextPageLink,
  openTicketsHeader,
  storeAuth,
  storedAuth,
  tabId,
  toKot,
  type KdsAuth,
  type KdsKotView,
} from '@/features/kots/kds-http';

const auth: KdsAuth = {
  user: { id: 'u1', username: 'kitchen1', displayName: 'Kitchen', role: 'kitchen' },
  token: '0f6b3c1e-2d4a-4b7e-9c1f-3a5d7e9b1c2d',
  expiresAt: '2030-01-01T08:00:00+00:00',
  deviceId: 'kds-a',
};

describe('kds sign-in storage', () => {
  beforeEach(() => localStorage.clear());

  it('makes the device id once, as kds- and a version 4 UUID', () => {
    const first = deviceId();
    expect(first).toMatch(/^kds-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(deviceId()).toBe(first);
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(first);
  });

  it('counts as signed in only while the expiry lies ahead', () => {
    storeAuth(auth);
    expect(storedAuth(localStorage, Date.parse('2029-12-31T00:00:00Z'))?.token).toBe(auth.token);
    expect(storedAuth(localStorage, Date.parse('2030-01-01T08:00:00Z'))).toBeNull();
    localStorage.setItem(AUTH_KEY, '{not json');
    expect(storedAuth()).toBeNull();
    storeAuth(null);
    expect(localStorage.getItem(AUTH_KEY)).toBeNull();
  });
});

describe('kds shapes', () => {
  it('turns a route view into the board ticket, nulls left out', () => {
    const view: KdsKotView = {
      id: 'k1', orderId: 'o1', kotNumber: 'K-T1-001', station: 'kitchen', status: 'pending', priority: 'rush',
      printed: false, printedAt: null, terminalId: 'T1', version: 1, createdAt: '2025-03-14T09:00:00+00:00',
      readyAt: null, tableNumber: 'T4', source: null,
      items: [{ id: 'i1', kotId: 'k1', orderItemId: 'l1', itemName: 'Dal', variantName: null, quantity: 2, notes: null, status: 'pending', allergens: ['nuts'], createdAt: 'x' }],
    };
    const kot = toKot(view);
    expect(kot.readyAt).toBeUndefined();
    expect(kot.source).toBeUndefined();
    expect(kot.tableNumber).toBe('T4');
    expect(kot.items[0]).toMatchObject({ itemName: 'Dal', quantity: 2, cancelledQty: 0, allergens: ['nuts'] });
    expect(kot.items[0].addonNames).toBeUndefined();
  });

  it("keeps a line's add-ons and what was cancelled of it, as the till's ticket has them", () => {
    const line = { id: 'i1', kotId: 'k1', orderItemId: 'l1', itemName: 'Paneer Tikka', variantName: 'Half', quantity: 1, notes: 'Extra Spicy', status: 'pending', allergens: [], createdAt: 'x' };
    const view: KdsKotView = {
      id: 'k1', orderId: 'o1', kotNumber: 'K-T1-001', station: 'kitchen', status: 'pending', priority: 'normal',
      printed: false, printedAt: null, terminalId: 'T1', version: 1, createdAt: 'x',
      items: [{ ...line, cancelledQty: 1, addonNames: ['Extra Cheese'] }, { ...line, id: 'i2', addonNames: [] }],
    };
    const [withAddon, plain] = toKot(view).items;
    expect(withAddon).toMatchObject({ addonNames: ['Extra Cheese'], cancelledQty: 1, notes: 'Extra Spicy', variantName: 'Half' });
    expect(plain.addonNames).toBeUndefined();
  });

  it('opens the socket on the page host with the token and device encoded', () => {
    expect(kdsSocketUrl({ ...auth, deviceId: 'kds a' }, { hostname: '192.168.1.20', port: '3001' })).toBe(
      `ws://192.168.1.20:3001/api/kds/ws?token=${auth.token}&device_id=kds%20a`,
    );
    expect(kdsSocketUrl(auth, { hostname: '', port: '' })).toMatch(/^ws:\/\/localhost:3001\//);
    expect(kdsSocketUrl(auth, { hostname: 'pos', port: '3001' }, { id: 't 1', attempt: 7 })).toBe(
      `ws://pos:3001/api/kds/ws?token=${auth.token}&device_id=kds-a&tab_id=t%201&attempt=7`,
    );
  });

  it("asks for the station's own board or pass, a tab's statuses, and follows the answer's next page on this server only", () => {
    expect(boardAddress(null)).toBe('/api/kds/kots');
    expect(boardAddress('hot & cold')).toBe('/api/kds/kots?station=hot%20%26%20cold');
    expect(boardAddress('bar', ['acknowledged', 'preparing'])).toBe('/api/kds/kots?station=bar&statuses=acknowledged%2Cpreparing');
    expect(boardAddress(null, [])).toBe('/api/kds/kots?statuses=');
    expect(expoAddress(null)).toBe('/api/kds/expo/queue');
    expect(expoAddress('bar')).toBe('/api/kds/expo/queue?station=bar');
    const cases: [string | null, string | null][] = [
      [null, null],
      ['', null],
      ['</api/kds/kots?after=k-9>; rel="next"', '/api/kds/kots?after=k-9'],
      ['</api/kds/kots?station=bar&after=k-9>;rel=next', '/api/kds/kots?station=bar&after=k-9'],
      ['</api/kds/kots?after=k-1>; rel="prev", </api/kds/kots?after=k-9>; rel="next"', '/api/kds/kots?after=k-9'],
      ['</api/kds/kots?after=k-9>; rel="nextish"', null],
      ['<http://elsewhere/api/kds/kots>; rel="next"', null],
      ['</api/kds/expo/queue?station=bar&after=k-9>; rel="next"', '/api/kds/expo/queue?station=bar&after=k-9'],
      ['</api/kds/kotsx?after=k-9>; rel="next"', null],
      ['</api/kds/auth/logout>; rel="next"', null],
    ];
    for (const [link, next] of cases) expect(nextPageLink(link), String(link)).toBe(next);
  });

  it("reads what the kitchen has open from the answer's header, and nothing from a header it cannot read whole", () => {
    const cases: [string | null, ReturnType<typeof openTicketsHeader>][] = [
      ['pending=22, acknowledged=0, preparing=3, ready=120', { pending: 22, acknowledged: 0, preparing: 3, ready: 120 }],
      ['ready=1,preparing=2,acknowledged=3,pending=4', { pending: 4, acknowledged: 3, preparing: 2, ready: 1 }],
      ['pending=22, acknowledged=0, preparing=3', null],
      ['pending=-1, acknowledged=0, preparing=3, ready=1', null],
      ['pending=x, acknowledged=0, preparing=3, ready=1', null],
      ['', null],
      [null, null],
    ];
    for (const [text, open] of cases) expect(openTicketsHeader(text), String(text)).toEqual(open);
  });
});

describe("a tab's own name", () => {
  beforeEach(() => sessionStorage.clear());

  it('keeps its name across reloads, counts its attempts on, and draws a new name when told', () => {
    const first = tabId();
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(tabId()).toBe(first);
    expect(sessionStorage.getItem(TAB_ID_KEY)).toBe(first);
    expect([nextAttempt(), nextAttempt(), nextAttempt()]).toEqual([1, 2, 3]);
    const other = tabId(sessionStorage, true);
    expect(other).not.toBe(first);
    expect(tabId()).toBe(other);
    sessionStorage.setItem('kds_tab_attempt', 'rubbish');
    expect(nextAttempt()).toBe(1);
  });
});
