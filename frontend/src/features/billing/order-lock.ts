// One order-making flow at a time across the tabs of this browser profile: a record in
// local storage younger than 30 s belongs to the tab that wrote it.
export const ORDER_LOCK_KEY = 'pos_order_creation_lock';
const LOCK_TTL_MS = 30_000;

const randomPart = () => Math.random().toString(36).slice(2, 9).padEnd(7, '0');
export const tabId = `${Date.now()}-${randomPart()}`;

interface LockRecord {
  timestamp: number;
  tabId: string;
}

function read(): LockRecord | null | 'unreadable' {
  const raw = localStorage.getItem(ORDER_LOCK_KEY);
  if (!raw) return null;
  try {
    const rec = JSON.parse(raw) as LockRecord;
    return typeof rec?.tabId === 'string' && typeof rec.timestamp === 'number' ? rec : 'unreadable';
  } catch {
    return 'unreadable';
  }
}

export function acquireOrderLock(me = tabId, now = Date.now()): boolean {
  const held = read();
  if (held && held !== 'unreadable' && held.tabId !== me && now - held.timestamp < LOCK_TTL_MS) {
    console.warn(`Order lock held by another tab (${held.tabId}), cannot acquire`);
    return false;
  }
  localStorage.setItem(ORDER_LOCK_KEY, JSON.stringify({ timestamp: now, tabId: me }));
  const back = read();
  if (back && back !== 'unreadable' && back.tabId !== me) {
    console.warn('Lost race for order lock to another tab');
    return false;
  }
  return true;
}

export function releaseOrderLock(me = tabId): void {
  const held = read();
  if (held === null) return;
  if (held === 'unreadable' || held.tabId === me) {
    localStorage.removeItem(ORDER_LOCK_KEY);
    return;
  }
  console.warn(`Not releasing lock - held by different tab (${held.tabId})`);
}
