// The restaurant's name as this page last saw it, kept in local storage for the sign-in
// screen of a fresh page load: the settings record that holds the name is read only with
// a session, which the sign-in screen does not have. Stored as {state, version: 0} like
// the other persisted records; nothing secret is in it.
const KEY = 'pos-restaurant';

export function rememberRestaurantName(name: string): void {
  try {
    localStorage.setItem(KEY, JSON.stringify({ state: { restaurantName: name }, version: 0 }));
  } catch {
    /* storage refused: the sign-in screen falls back to its default title */
  }
}

/** The remembered name, or null when none was kept or the record does not read. */
export function rememberedRestaurantName(): string | null {
  try {
    const record = JSON.parse(localStorage.getItem(KEY) ?? 'null') as { state?: { restaurantName?: unknown } } | null;
    const name = record?.state?.restaurantName;
    return typeof name === 'string' && name.trim() ? name : null;
  } catch {
    return null;
  }
}
