// The command access layer: every call from a screen to the back end passes through the
// factories below. The layer names the arguments and attaches the session token; it
// never checks, converts, retries, logs or translates results and errors.
import { invoke } from './platform';
import { currentSessionToken } from './session-token';

export type CommandArgs = Record<string, unknown>;

/** The session token held at this moment; throws "Authentication required" when there is none. */
export function requireToken(): string {
  const token = currentSessionToken();
  if (!token) throw new Error('Authentication required');
  return token;
}

/**
 * Calls a command with the session token appended as `token` (replacing any `token` the
 * caller put in). A missing session throws before anything is sent.
 */
export function invokeWithToken<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const token = requireToken();
  const { token: _ignored, ...rest } = args;
  return invoke<T>(command, { ...rest, token });
}

/** Builds the argument object from positional values; keys without a value are not sent. */
function argumentObject(keys: readonly string[], values: readonly unknown[]): CommandArgs {
  const args: CommandArgs = {};
  keys.forEach((key, index) => {
    if (values[index] !== undefined) args[key] = values[index];
  });
  return args;
}

export type Substitution = (args: CommandArgs) => CommandArgs;
export type CommandMethod = <T = unknown>(...values: unknown[]) => Promise<T>;

/** A method that calls `name` with the session token; parameters in the order of `keys`. */
export function command(name: string, keys: readonly string[] = [], substitute?: Substitution): CommandMethod {
  return <T,>(...values: unknown[]) => {
    const args = argumentObject(keys, values);
    return invokeWithToken<T>(name, substitute ? substitute(args) : args);
  };
}

/** A method that calls `name` without the session token (set-up, sign-in, a few window and relay commands). */
export function publicCommand(name: string, keys: readonly string[] = []): CommandMethod {
  return <T,>(...values: unknown[]) => invoke<T>(name, argumentObject(keys, values));
}

// ---- substitutions ------------------------------------------------------------------

function isBlank(value: unknown): boolean {
  return value === undefined || value === null || value === '';
}

/** Sends each named key as null when it is absent, null or an empty text. */
export function nullWhenBlank(...keys: string[]): Substitution {
  return (args) => {
    const out = { ...args };
    for (const key of keys) if (isBlank(out[key])) out[key] = null;
    return out;
  };
}

/** Sends `fallback` when the key is absent or null (an empty text passes unchanged). */
export function defaultWhenMissing(key: string, fallback: unknown): Substitution {
  return (args) => (args[key] === undefined || args[key] === null ? { ...args, [key]: fallback } : args);
}

/** Nests every argument under one key, e.g. `input`. */
export function nestUnder(key: string): Substitution {
  return (args) => ({ [key]: args });
}

/** A copy of `args` without the keys whose value is undefined. */
export function withoutUndefined(args: CommandArgs): CommandArgs {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}
