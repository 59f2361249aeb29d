// The one door to the host (the desktop window or the browser host). Both inject
// window.__TAVOLYN_BRIDGE__ before any page script runs; nothing else in the front end
// touches that object. Everything here degrades quietly where there is no bridge
// (a plain browser showing the kitchen display): isDesktopShell() is then false.

export interface HostEventMessage {
  event: string;
  id: number;
  payload: unknown;
}

export interface TavolynBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  onEvent(handler: (message: HostEventMessage) => void): void;
  readonly windowLabel: string;
  /** Which host serves the page: the desktop window, or a browser (which has no native dialogs). */
  readonly host?: 'desktop' | 'browser';
}

declare global {
  interface Window {
    __TAVOLYN_BRIDGE__?: TavolynBridge;
  }
}

export type UnlistenFn = () => void;
export type EventHandler<T = unknown> = (event: { event: string; id: number; payload: T }) => void;
export type ListenFn = <T = unknown>(event: string, handler: EventHandler<T>) => Promise<UnlistenFn>;

function bridge(): TavolynBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.__TAVOLYN_BRIDGE__;
}

export function isDesktopShell(): boolean {
  return typeof bridge()?.invoke === 'function';
}

export function windowLabel(): string | undefined {
  return bridge()?.windowLabel;
}

/** The host's command call: resolves with the result or rejects with the error value unchanged. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b || typeof b.invoke !== 'function') {
    return Promise.reject(new Error('The desktop command bridge is not available'));
  }
  return b.invoke(cmd, args) as Promise<T>;
}

// ---- events -------------------------------------------------------------------------
// The bridge has a single sink for every event pushed to this window; handlers are kept
// here per event name and interest is registered with the host once per name.

const handlers = new Map<string, Set<EventHandler>>();
let sinkFor: TavolynBridge | undefined;

function ensureSink(b: TavolynBridge): void {
  if (sinkFor === b) return;
  sinkFor = b;
  b.onEvent((message) => {
    const set = handlers.get(message.event);
    if (!set) return;
    for (const h of [...set]) {
      try {
        h(message);
      } catch (error) {
        console.error(`[platform] handler for ${message.event} failed:`, error);
      }
    }
  });
}

export const listen: ListenFn = async (event, handler) => {
  const b = bridge();
  if (!b || typeof b.invoke !== 'function') throw new Error('The desktop command bridge is not available');
  ensureSink(b);
  let set = handlers.get(event);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const h = handler as EventHandler;
  set.add(h);
  if (first) {
    try {
      await b.invoke('plugin:event|listen', { event });
    } catch (error) {
      set.delete(h);
      if (set.size === 0) handlers.delete(event);
      throw error;
    }
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = handlers.get(event);
    if (!current) return;
    current.delete(h);
    if (current.size === 0) {
      handlers.delete(event);
      b.invoke('plugin:event|unlisten', { event }).catch(() => undefined);
    }
  };
};

/** The framework's listen operation when the page runs in a host, else null. */
export async function getDesktopListen(): Promise<ListenFn | null> {
  return isDesktopShell() ? listen : null;
}

/** Sends an event to every window of the front end (the host re-emits it). */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload: payload ?? null });
}

// ---- key-value store file -----------------------------------------------------------

export interface KeyValueStore {
  get<T = unknown>(key: string): Promise<T | null>;
  set(key: string, value: unknown): Promise<void>;
  has(key: string): Promise<boolean>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

/** Opens a store file of the data folder (such as ".auth.dat") and returns its handle's operations. */
export async function loadStore(path: string): Promise<KeyValueStore> {
  const rid = await invoke<number>('plugin:store|load', { path });
  return {
    get: async <T,>(key: string) => ((await invoke<T | null>('plugin:store|get', { rid, key })) ?? null),
    set: async (key, value) => {
      await invoke('plugin:store|set', { rid, key, value });
    },
    has: (key) => invoke<boolean>('plugin:store|has', { rid, key }),
    delete: (key) => invoke<boolean>('plugin:store|delete', { rid, key }),
    save: async () => {
      await invoke('plugin:store|save', { rid });
    },
  };
}

// ---- dialogs ------------------------------------------------------------------------

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export function openDialog(options: {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  filters?: DialogFilter[];
}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', options);
}

export function saveDialog(options: { title?: string; filters?: DialogFilter[]; defaultPath?: string }): Promise<string | null> {
  return invoke('plugin:dialog|save', options);
}

/** True where the host shows its own open and save dialogs (the desktop window; a browser has none). */
export function hasFileDialogs(): boolean {
  return isDesktopShell() && bridge()?.host !== 'browser';
}

/** True where a file is handed to the browser as a download instead of being written where a save dialog points. */
export function savesAsDownload(): boolean {
  return bridge()?.host === 'browser';
}

/** Hands `content` to the browser as the download `fileName`; the browser decides where it lands. */
export function downloadFile(fileName: string, content: string | Uint8Array, type = 'text/plain;charset=utf-8'): void {
  const url = URL.createObjectURL(new Blob([content as BlobPart], { type }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    // The download has taken its copy by the time the click returns; a minute is ample.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
}

/** Hands `text` to the browser as the download `fileName`. */
export function downloadTextFile(fileName: string, text: string, type = 'text/plain;charset=utf-8'): void {
  downloadFile(fileName, text, type);
}

// ---- start at login -----------------------------------------------------------------

export const autostart = {
  isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled', {}),
  enable: () => invoke<void>('plugin:autostart|enable', {}),
  disable: () => invoke<void>('plugin:autostart|disable', {}),
};

// ---- this window --------------------------------------------------------------------

export const currentWindow = {
  isVisible: () => invoke<boolean>('plugin:window|is_visible', {}),
  destroy: () => invoke<void>('plugin:window|destroy', {}),
};
