// A table that someone else holds, as the till meets it: on the floor, where a waiter's
// handheld or another till has the table's lock, and in the answer to a write that the
// back end refused for that reason. The floor and the billing screen both need to tell such a
// refusal apart from any other failure, so the reading lives here, beside the text that the
// till shows for a table it sees held on the floor.

/** A table the till was kept from, and what the cashier is told of it. */
export interface HeldTable {
  tableNumber: string;
  message: string;
  /** The other tables of a move that the same refusal names held elsewhere: one PIN takes them all over. */
  others?: string[];
}

/** What the back end tells the till of a table a waiter holds, for the same case seen on the floor. */
export function heldOnHandheldText(tableNumber: string, waiterName: string | undefined): string {
  const handheld = waiterName ? `${waiterName}'s handheld` : "a waiter's handheld";
  return `${tableNumber} is open on ${handheld}: ask them to close it, or take it over with the manager PIN`;
}

// What the back end tells the till of a table held elsewhere: on a waiter's handheld, or at
// another till, named by its terminal's name (with the cashier signed in there, where known).
const HELD_ELSEWHERE = [
  /^(.+?) is open on (?:.+'s|a waiter's) handheld: ask them to close it, or take it over with the manager PIN$/,
  /^(.+?) is open on .+: ask (?:its cashier|them) to close it, or take it over with the manager PIN$/,
];
// A move of several tables refused for each one held elsewhere: "T1 is open on Waiter 1's handheld;
// T3 is open on Bar Counter: ask them to close them, or take them over with the manager PIN".
const HELD_SEVERAL = /^(.+): ask them to close them, or take them over with the manager PIN$/;
const ONE_OF_SEVERAL = /^(.+?) is open on ./;
// The lock's own texts, as a terminal of an older release still says them; they do not name the table.
const LOCK_REFUSALS = [/^Table is locked by terminal \S+$/, /^Table is locked by another captain$/, /^Table .+ is locked by another terminal$/];

const textOf = (e: unknown): string => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');

/**
 * The held table behind a refused write, or null for any other failure. `tableNumber` is the
 * cart's table, for the refusals that do not name it.
 */
export function heldTableOf(e: unknown, tableNumber: string | undefined): HeldTable | null {
  const message = textOf(e);
  const several = HELD_SEVERAL.exec(message);
  if (several) {
    const tables = several[1].split('; ').map((part) => ONE_OF_SEVERAL.exec(part)?.[1]);
    if (tables.length > 1 && tables.every((t): t is string => Boolean(t))) {
      return { tableNumber: tables[0], message, others: tables.slice(1) };
    }
  }
  for (const pattern of HELD_ELSEWHERE) {
    const named = pattern.exec(message);
    if (named) return { tableNumber: named[1], message };
  }
  if (tableNumber && LOCK_REFUSALS.some((r) => r.test(message))) return { tableNumber, message };
  return null;
}
