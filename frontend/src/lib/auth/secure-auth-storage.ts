// The session lives in the host's store file ".auth.dat" under the key "auth", never in
// local storage. The file is opened once per page and its handle kept.
import { loadStore, type KeyValueStore } from '@/lib/platform';
import type { StoredSession } from './auth-store';

const FILE = '.auth.dat';
const KEY = 'auth';

let opened: Promise<KeyValueStore> | null = null;
let openedFor: unknown;

function store(): Promise<KeyValueStore> {
  // The handle belongs to the host that opened it; a page given a new host opens again.
  if (!opened || openedFor !== window.__TAVOLYN_BRIDGE__) {
    openedFor = window.__TAVOLYN_BRIDGE__;
    opened = loadStore(FILE);
    // A failed open is retried on the next use rather than cached forever.
    opened.catch(() => {
      opened = null;
    });
  }
  return opened;
}

export const secureAuthStorage = {
  async setAuth(session: StoredSession): Promise<void> {
    const s = await store();
    await s.set(KEY, session);
    await s.save();
  },
  async getAuth(): Promise<StoredSession | null> {
    const s = await store();
    return (await s.get<StoredSession>(KEY)) ?? null;
  },
  async clearAuth(): Promise<void> {
    const s = await store();
    await s.delete(KEY);
    await s.save();
  },
};
