/** A random version-4 UUID in its 36-character text form. */
export function newId(): string {
  return crypto.randomUUID();
}

/**
 * A key unique to one write that must not happen twice: the time in milliseconds since
 * the epoch, a hyphen and a random UUID.
 */
export function newIdempotencyKey(): string {
  return `${Date.now()}-${newId()}`;
}
