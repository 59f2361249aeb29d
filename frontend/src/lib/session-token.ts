// The command layer reads the session token through this one function so that lib/
// does not depend on the session store's module; the session store registers itself.
type TokenSource = () => string | null | undefined;

let source: TokenSource = () => null;

export function setSessionTokenSource(next: TokenSource): void {
  source = next;
}

export function currentSessionToken(): string | null | undefined {
  return source();
}
