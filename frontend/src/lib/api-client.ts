// The command access layer: every call from a screen to the back end passes through the
// factories below, typed by the command table's declarations (bindings.ts): a method's
// parameters are the declared types of the keys it sends and its promise the declared
// result, so a wrong key, argument or result type fails the type check. The layer names
// the arguments and attaches the session token; it never checks, converts, retries, logs
// or translates results and errors.
import type { ArgsOf, CommandName, ResultOf } from './bindings';
import { invoke } from './platform';
import { currentSessionToken } from './session-token';

/** What a caller gives a command: its arguments without `token`, which the layer attaches. */
export type CallArgs<K extends CommandName> = Omit<ArgsOf<K>, 'token'>;

// Every key of a command not built yet is optional: its arguments are not declared for good.
type Optional<A, K extends keyof A> = string extends keyof A ? true : {} extends Pick<A, K> ? true : false;

type AllOptional<A, Keys extends readonly unknown[]> = Keys extends readonly [infer K extends keyof A, ...infer Rest]
  ? Optional<A, K> extends true
    ? AllOptional<A, Rest>
    : false
  : true;

/**
 * The positional parameters for `Keys` of the argument record `A`, in that order. A key the
 * record marks optional may be left out when every key after it may be left out too.
 */
export type Positional<A, Keys extends readonly unknown[]> = Keys extends readonly [infer K extends keyof A, ...infer Rest]
  ? Optional<A, K> extends true
    ? AllOptional<A, Rest> extends true
      ? [value?: A[K], ...Positional<A, Rest>]
      : [value: A[K], ...Positional<A, Rest>]
    : [value: A[K], ...Positional<A, Rest>]
  : [];

type Loose = Record<string, unknown>;

/** The record nested under a key: loose while the command's arguments are not declared for good. */
type Nested<T> = unknown extends T ? Loose : T;

/** The session token held at this moment; throws "Authentication required" when there is none. */
export function requireToken(): string {
  const token = currentSessionToken();
  if (!token) throw new Error('Authentication required');
  return token;
}

/**
 * Calls a command with the session token appended as `token` (replacing any `token` that
 * reached the object untyped). A missing session throws before anything is sent.
 */
export function invokeWithToken<K extends CommandName>(command: K, args?: CallArgs<K>): Promise<ResultOf<K>> {
  const token = requireToken();
  const { token: _ignored, ...rest } = (args ?? {}) as Loose;
  return invoke<ResultOf<K>>(command, { ...rest, token });
}

/** Calls a command that checks no session (set-up, sign-in, a few window and relay commands). */
export function invokePublic<K extends CommandName>(command: K, args?: ArgsOf<K>): Promise<ResultOf<K>> {
  return invoke<ResultOf<K>>(command, (args ?? {}) as Loose);
}

/** Builds the argument object from positional values; keys without a value are not sent. */
function argumentObject(keys: readonly PropertyKey[], values: readonly unknown[]): Loose {
  const args: Loose = {};
  keys.forEach((key, index) => {
    if (values[index] !== undefined) args[String(key)] = values[index];
  });
  return args;
}

export type Substitution = (args: Loose) => Loose;

/** A method that calls `name` with the session token; parameters in the order of `keys`. */
export function command<K extends CommandName, const Keys extends readonly (keyof CallArgs<K>)[] = []>(
  name: K,
  keys?: Keys,
  substitute?: Substitution,
): (...values: Positional<CallArgs<K>, Keys>) => Promise<ResultOf<K>> {
  return (...values) => {
    const args = argumentObject(keys ?? [], values);
    return invokeWithToken(name, (substitute ? substitute(args) : args) as CallArgs<K>);
  };
}

/**
 * A method that calls `name` with the session token and its values nested in one record
 * under `under` (such as `input`); parameters in the order of `keys` of that record.
 */
export function nestedCommand<
  K extends CommandName,
  N extends keyof CallArgs<K>,
  const Keys extends readonly (keyof Nested<CallArgs<K>[N]>)[],
>(name: K, under: N, keys: Keys): (...values: Positional<Nested<CallArgs<K>[N]>, Keys>) => Promise<ResultOf<K>> {
  return (...values) => invokeWithToken(name, { [under]: argumentObject(keys, values) } as CallArgs<K>);
}

/** A method that calls `name` without the session token; parameters in the order of `keys`. */
export function publicCommand<K extends CommandName, const Keys extends readonly (keyof ArgsOf<K>)[] = []>(
  name: K,
  keys?: Keys,
): (...values: Positional<ArgsOf<K>, Keys>) => Promise<ResultOf<K>> {
  return (...values) => invokePublic(name, argumentObject(keys ?? [], values) as ArgsOf<K>);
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

/** A copy of `args` without the keys whose value is undefined. */
export function withoutUndefined<T extends object>(args: T): T {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined)) as T;
}
