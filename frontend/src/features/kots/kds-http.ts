// The kitchen display in a plain browser talks to the primary terminal's local web server
// instead of the desktop's command bridge: its own device sign-in kept in local storage, the
// routes under "/api/kds" with a bearer token, and the KDS WebSocket. This is the only path
// from the browser mode to the back end; the desktop board keeps to its api object.
import type { Kot, KotItem } from '@/lib/bindings';
import type { ExpoEntry, OpenTickets, WaitStatus } from './rules';

export const DEVICE_ID_KEY = 'kds_device_id';
export const DEVICE_NAME_KEY = 'kds_device_name';
export const AUTH_KEY = 'kds-auth-storage';
/** This tab's own name and the number of its last socket attempt, kept in the tab's session storage. */
export const TAB_ID_KEY = 'kds_tab_id';
export const TAB_ATTEMPT_KEY = 'kds_tab_attempt';

export interface KdsUser {
  id: string;
  username: string;
  displayName: string;
  role: string;
  hasPin?: boolean;
}

export interface KdsAuth {
  user: KdsUser;
  token: string;
  expiresAt: string;
  deviceId: string;
}

/** The KOT as the display routes hand it out: nulls where the desktop record leaves keys out. */
export interface KdsKotView {
  id: string;
  orderId: string;
  kotNumber: string;
  station: string;
  status: string;
  priority: string;
  printed: boolean;
  printedAt: string | null;
  terminalId: string | null;
  version: number;
  createdAt: string;
  acknowledgedAt?: string | null;
  preparingAt?: string | null;
  readyAt?: string | null;
  servedAt?: string | null;
  completedAt?: string | null;
  stockDeductedAt?: string | null;
  orderType?: string | null;
  tableNumber?: string | null;
  customerName?: string | null;
  captainId?: string | null;
  source?: string | null;
  platformOrderNumber?: string | null;
  items: {
    id: string;
    kotId: string;
    orderItemId: string;
    itemName: string;
    variantName: string | null;
    quantity: number;
    cancelledQty?: number;
    notes: string | null;
    status: string;
    allergens: string[];
    addonNames?: string[];
    createdAt: string;
  }[];
}

export class KdsAuthError extends Error {}

function randomUuid(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  console.warn('No cryptographic random source; the KDS device id is drawn from Math.random');
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = Math.floor(Math.random() * 16);
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

/** The display's own id, made once as "kds-" and a random UUID. */
export function deviceId(storage: Storage = localStorage): string {
  const kept = storage.getItem(DEVICE_ID_KEY);
  if (kept) return kept;
  const made = `kds-${randomUuid()}`;
  storage.setItem(DEVICE_ID_KEY, made);
  return made;
}

/**
 * This tab among the device's: a random name kept in the tab's session storage (a reload keeps
 * it, another tab or window has its own), so that the server tells a reconnection of this tab
 * from another tab that takes the device over. `fresh` draws a new name: another page turned
 * out to hold this one (a duplicated tab copies its session storage).
 */
export function tabId(storage: Storage = sessionStorage, fresh = false): string {
  const kept = storage.getItem(TAB_ID_KEY);
  if (kept && !fresh) return kept;
  const made = randomUuid();
  storage.setItem(TAB_ID_KEY, made);
  return made;
}

/** The number of this tab's next socket attempt: counting up across reloads of the tab. */
export function nextAttempt(storage: Storage = sessionStorage): number {
  const last = Number.parseInt(storage.getItem(TAB_ATTEMPT_KEY) ?? '0', 10);
  const next = (Number.isSafeInteger(last) && last > 0 ? last : 0) + 1;
  storage.setItem(TAB_ATTEMPT_KEY, String(next));
  return next;
}

/** The stored sign-in while its expiry lies ahead; nothing otherwise. */
export function storedAuth(storage: Storage = localStorage, now = Date.now()): KdsAuth | null {
  try {
    const parsed = JSON.parse(storage.getItem(AUTH_KEY) ?? 'null') as KdsAuth | null;
    if (!parsed?.token || !parsed.expiresAt || !(Date.parse(parsed.expiresAt) > now)) return null;
    return parsed;
  } catch {
    return null;
  }
}

export function storeAuth(auth: KdsAuth | null, storage: Storage = localStorage) {
  if (auth) storage.setItem(AUTH_KEY, JSON.stringify(auth));
  else storage.removeItem(AUTH_KEY);
}

/** The desktop's ticket shape, so that the board's card and rules serve both modes. */
export function toKot(v: KdsKotView): Kot {
  const opt = (s: string | null | undefined) => s ?? undefined;
  const items: KotItem[] = (v.items ?? []).map((i) => ({
    ...i,
    cancelledQty: i.cancelledQty ?? 0,
    allergens: i.allergens ?? [],
    addonNames: i.addonNames?.length ? i.addonNames : undefined,
  }));
  return {
    id: v.id,
    orderId: v.orderId,
    kotNumber: v.kotNumber,
    station: v.station,
    status: v.status,
    priority: v.priority,
    printed: v.printed,
    printedAt: v.printedAt,
    terminalId: v.terminalId,
    captainId: opt(v.captainId),
    version: v.version,
    createdAt: v.createdAt,
    acknowledgedAt: opt(v.acknowledgedAt),
    preparingAt: opt(v.preparingAt),
    readyAt: opt(v.readyAt),
    servedAt: opt(v.servedAt),
    completedAt: opt(v.completedAt),
    stockDeductedAt: opt(v.stockDeductedAt),
    items,
    orderType: opt(v.orderType),
    tableNumber: opt(v.tableNumber),
    customerName: opt(v.customerName),
    source: opt(v.source),
    platformOrderNumber: opt(v.platformOrderNumber),
  };
}

async function failureText(res: Response, fallback: string): Promise<string> {
  const text = await res.text();
  try {
    const body = JSON.parse(text) as { error?: string };
    if (body && typeof body.error === 'string') return body.error;
  } catch {
    /* a plain-text answer */
  }
  return text || fallback;
}

/** A data route's answer with the stored token: a 401 forgets the sign-in. */
async function answer(path: string, init: RequestInit = {}): Promise<Response> {
  const auth = storedAuth();
  if (!auth) throw new KdsAuthError('Not authenticated');
  const res = await fetch(path, {
    ...init,
    headers: { ...(init.body ? { 'Content-Type': 'application/json' } : {}), Authorization: `Bearer ${auth.token}` },
  });
  if (res.status === 401) {
    storeAuth(null);
    throw new KdsAuthError('Session expired');
  }
  if (!res.ok) throw new Error(await failureText(res, `Request failed (${res.status})`));
  return res;
}

async function call<T>(path: string, init: RequestInit = {}): Promise<T> {
  return (await (await answer(path, init)).json()) as T;
}

/**
 * What the kitchen has open, from an answer's "KDS-Open-Tickets" (a dictionary of integers:
 * "pending=22, acknowledged=0, preparing=0, ready=120"); null when the answer has none or it
 * cannot be read whole.
 */
export function openTicketsHeader(text: string | null): OpenTickets | null {
  if (!text) return null;
  const open: Partial<OpenTickets> = {};
  for (const member of text.split(',')) {
    const m = /^\s*(pending|acknowledged|preparing|ready)=(\d+)\s*$/.exec(member);
    if (m) open[m[1] as keyof OpenTickets] = Number(m[2]);
  }
  const { pending, acknowledged, preparing, ready } = open;
  if (pending === undefined || acknowledged === undefined || preparing === undefined || ready === undefined) return null;
  return { pending, acknowledged, preparing, ready };
}

/** One page of the board: its tickets, where the next page is (the answer's Link "next"), and what the kitchen has open. */
export interface BoardPage {
  kots: Kot[];
  next: string | null;
  open: OpenTickets | null;
}

/** One page of the pass's queue, alike. */
export interface ExpoPage {
  entries: ExpoEntry[];
  next: string | null;
  open: OpenTickets | null;
}

const PAGED_ROUTES = ['/api/kds/kots', '/api/kds/expo/queue'];

/** The address of a Link header's "next" (RFC 8288), when it names a page of the board or the pass on this server. */
export function nextPageLink(link: string | null): string | null {
  if (!link) return null;
  for (const part of link.split(',')) {
    const m = /^\s*<([^>]*)>\s*;(.*)$/.exec(part);
    if (m && /(^|;)\s*rel="?next"?\s*(;|$)/.test(m[2]) && PAGED_ROUTES.some((r) => m[1] === r || m[1].startsWith(`${r}?`))) return m[1];
  }
  return null;
}

const withQuery = (path: string, query: [string, string | null | undefined][]) => {
  const given = query.filter((q): q is [string, string] => q[1] !== null && q[1] !== undefined);
  return given.length === 0 ? path : `${path}?${given.map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&')}`;
};

/** The board's first page: the station's own when one is chosen, narrowed to a tab's statuses when given. */
export function boardAddress(station: string | null, statuses?: readonly string[]): string {
  return withQuery('/api/kds/kots', [
    ['station', station],
    ['statuses', statuses?.join(',')],
  ]);
}

/** The pass's first page: the station's own when one is chosen. */
export function expoAddress(station: string | null): string {
  return withQuery('/api/kds/expo/queue', [['station', station]]);
}

const post = (status: string) => ({ method: 'POST', body: JSON.stringify({ status }) });

export const kdsHttpApi = {
  async users(): Promise<KdsUser[]> {
    const res = await fetch('/api/kds/auth/users');
    if (!res.ok) throw new Error(await failureText(res, 'Failed to fetch users'));
    return (await res.json()) as KdsUser[];
  },
  async login(username: string, authType: 'pin' | 'password', credential: string): Promise<KdsAuth> {
    const id = deviceId();
    const res = await fetch('/api/kds/auth/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username, authType, credential, deviceId: id, deviceName: localStorage.getItem(DEVICE_NAME_KEY) }),
    });
    const body = (await res.json().catch(() => ({}))) as { error?: string; user?: KdsUser; token?: string; expiresAt?: string };
    if (!res.ok || !body.token || !body.user || !body.expiresAt) throw new Error(body.error || 'Login failed');
    const auth = { user: body.user, token: body.token, expiresAt: body.expiresAt, deviceId: id };
    storeAuth(auth);
    return auth;
  },
  async logout() {
    const auth = storedAuth();
    storeAuth(null);
    if (auth) await fetch('/api/kds/auth/logout', { method: 'POST', headers: { Authorization: `Bearer ${auth.token}` } }).catch(() => undefined);
  },
  /**
   * A page of the board: the open tickets (in the order the kitchen works them, a page at a
   * time) and, on the first page, the newest done ones, with what the kitchen has open.
   * `address` is the first page's (boardAddress) or a Link's next.
   */
  async boardPage(address: string): Promise<BoardPage> {
    const res = await answer(address);
    const views = (await res.json()) as KdsKotView[];
    return { kots: views.map(toKot), next: nextPageLink(res.headers.get('Link')), open: openTicketsHeader(res.headers.get('KDS-Open-Tickets')) };
  },
  /** A page of the pass's queue: the ready tickets, longest ready first, with how long each has waited. */
  async expoPage(address: string): Promise<ExpoPage> {
    const res = await answer(address);
    const views = (await res.json()) as { kot: KdsKotView; waitTimeSeconds: number; waitStatus: WaitStatus }[];
    return {
      entries: views.map((e) => ({ kot: toKot(e.kot), waitTimeSeconds: e.waitTimeSeconds, waitStatus: e.waitStatus })),
      next: nextPageLink(res.headers.get('Link')),
      open: openTicketsHeader(res.headers.get('KDS-Open-Tickets')),
    };
  },
  settings: () => call<{ warningThreshold: number; overdueThreshold: number }>('/api/kds/settings'),
  setStatus: (kotId: string, status: string) => call<KdsKotView>(`/api/kds/kots/${encodeURIComponent(kotId)}/status`, post(status)),
  setItemStatus: (kotId: string, itemId: string, status: string) =>
    call<unknown>(`/api/kds/kots/${encodeURIComponent(kotId)}/items/${encodeURIComponent(itemId)}/status`, post(status)),
  setPriority: (kotId: string, priority: string) =>
    call<KdsKotView>(`/api/kds/kots/${encodeURIComponent(kotId)}/priority`, { method: 'POST', body: JSON.stringify({ priority }) }),
};

/**
 * ws:// on the page's own host and port ("localhost:3001" when the address names none), with
 * this tab's name and attempt when given.
 */
export function kdsSocketUrl(
  auth: KdsAuth,
  loc: Pick<Location, 'hostname' | 'port'> = window.location,
  tab?: { id: string; attempt: number },
): string {
  const host = loc.hostname || 'localhost';
  const port = loc.port || '3001';
  const own = tab ? `&tab_id=${encodeURIComponent(tab.id)}&attempt=${tab.attempt}` : '';
  return `ws://${host}:${port}/api/kds/ws?token=${encodeURIComponent(auth.token)}&device_id=${encodeURIComponent(auth.deviceId)}${own}`;
}
