// An in-memory host for unit tests: records every call and serves the store plug-in.
import type { HostEventMessage, TavolynBridge } from '@/lib/platform';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function installFakeBridge(answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null) {
  const calls: Call[] = [];
  const files = new Map<string, Map<string, unknown>>();
  const saved = new Map<string, Record<string, unknown>>();
  const handles: string[] = [];
  let sink: ((m: HostEventMessage) => void) | null = null;

  const bridge: TavolynBridge = {
    windowLabel: 'main',
    onEvent: (h) => {
      sink = h;
    },
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      switch (cmd) {
        case 'plugin:store|load': {
          const path = String(args.path);
          if (!files.has(path)) files.set(path, new Map(Object.entries(saved.get(path) ?? {})));
          handles.push(path);
          return handles.length - 1;
        }
        case 'plugin:store|get':
          return files.get(handles[args.rid as number])?.get(String(args.key)) ?? null;
        case 'plugin:store|set':
          files.get(handles[args.rid as number])?.set(String(args.key), args.value);
          return null;
        case 'plugin:store|delete':
          return files.get(handles[args.rid as number])?.delete(String(args.key)) ?? false;
        case 'plugin:store|save': {
          const path = handles[args.rid as number];
          saved.set(path, Object.fromEntries(files.get(path) ?? []));
          return null;
        }
        default:
          return answer(cmd, args);
      }
    },
  };
  window.__TAVOLYN_BRIDGE__ = bridge;
  return {
    calls,
    /** What was last written to disk for each store file. */
    saved,
    /** Calls of the program's own commands (not "plugin:" operations). */
    commandCalls: () => calls.filter((c) => !c.cmd.startsWith('plugin:')),
    push: (event: string, payload: unknown, id = 1) => sink?.({ event, id, payload }),
    seedFile: (path: string, contents: Record<string, unknown>) => saved.set(path, contents),
  };
}

export function removeBridge() {
  delete window.__TAVOLYN_BRIDGE__;
}
