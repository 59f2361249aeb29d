// What becomes of the cashier's lines when the table they were typed for is someone else's:
// the lines that were not stored are kept aside (the cart shows only what is stored), put
// back into the cart when the till takes the table over (and sent, held or billed as the
// refused act goes on), and left out when the cashier lets the table be. Each is named, with
// what happened to it.
import type { CartLine } from './cart-totals';
import type { RefusedAct } from './use-billing-flows';

/** A cart line as the cashier reads it: "Dal Makhani (Half) ×2". */
export function lineLabel(line: Pick<CartLine, 'item' | 'variant' | 'quantity'>): string {
  return `${line.item.name}${line.variant ? ` (${line.variant.name})` : ''} ×${line.quantity}`;
}

const labels = (lines: CartLine[]) => lines.map(lineLabel).join(', ');

// What the take-over does with the kept lines, as each refused act goes on.
const GOES_ON: Record<RefusedAct, string> = {
  kot: 'Take Over and Send KOT sends them to the kitchen',
  hold: 'Take Over and Hold holds them with the order',
  pay: 'Take Over and Pay puts them on the bill to pay',
};
const WENT_ON: Record<RefusedAct, string> = {
  kot: 'Sent to the kitchen with the take-over',
  hold: 'Held with the order',
  pay: 'On the bill to pay',
};

/** Under who holds the table: the lines that were not stored, and what each choice does with them. */
export function NotStoredNote({ kept, act }: { kept: CartLine[]; act?: RefusedAct }) {
  if (kept.length === 0) return null;
  return (
    <p className="text-sm" data-testid="held-table-unsent">
      Not stored: {labels(kept)}. {act ? GOES_ON[act] : 'Take Over puts them back in the cart to send'}; Cancel leaves them out.
    </p>
  );
}

// What a refused act left undone, as the take-over that went back with it names it.
const NOT_DONE: Record<RefusedAct, string> = {
  kot: 'Not sent to the kitchen',
  hold: 'Not held',
  pay: 'Not on the bill',
};

/**
 * A take-over whose act the store then refused: the refusal, what it left undone, and that the
 * table went back to its holder with it (the till holds nothing of it).
 */
export function RefusedAfterTakeOverNote({
  tableNumber,
  refusal,
  undone,
  act,
  local,
}: {
  tableNumber: string;
  refusal: string;
  undone: CartLine[];
  act: RefusedAct;
  /** The till refused the act itself, before sending it: the take-over stands. */
  local?: boolean;
}) {
  return (
    <div className="space-y-0.5" data-testid="taken-over-note">
      {refusal && <div>{refusal}</div>}
      {undone.length > 0 && <div>{`${NOT_DONE[act]}: ${labels(undone)}`}</div>}
      <div>{local ? `${tableNumber} is this till's now.` : `The take-over went back with it: ${tableNumber} is its holder's again.`}</div>
    </div>
  );
}

/** What the till holds once the table is its own: the order's stored lines, and what became of each of the cashier's lines. */
export function TakenOverNote({ stored, kept, act }: { stored: CartLine[]; kept: CartLine[]; act?: RefusedAct }) {
  // A KOT sends every line of the order the kitchen has not had yet, the holder's among them.
  const went = act === 'kot' ? [...stored.filter((l) => !l.sentToKitchen), ...kept] : kept;
  return (
    <div className="space-y-0.5" data-testid="taken-over-note">
      <div>{stored.length > 0 ? `On the order, in the cart: ${labels(stored)}` : 'No lines on the order yet'}</div>
      {went.length > 0 && <div>{act ? `${WENT_ON[act]}: ${labels(went)}` : `Back in the cart, not sent yet: ${labels(kept)}. Send them with KOT or Pay.`}</div>}
    </div>
  );
}
