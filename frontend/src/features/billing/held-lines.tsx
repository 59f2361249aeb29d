// What becomes of the cashier's lines when the table they were typed for is someone else's:
// the lines that were not stored are kept aside (the cart shows only what is stored), put
// back into the cart as not sent when the till takes the table over, and left out when the
// cashier lets the table be. Each is named, with what happened to it.
import type { CartLine } from './cart-totals';

/** A cart line as the cashier reads it: "Dal Makhani (Half) ×2". */
export function lineLabel(line: Pick<CartLine, 'item' | 'variant' | 'quantity'>): string {
  return `${line.item.name}${line.variant ? ` (${line.variant.name})` : ''} ×${line.quantity}`;
}

const labels = (lines: CartLine[]) => lines.map(lineLabel).join(', ');

/** Under who holds the table: the lines that were not stored, and what each choice does with them. */
export function NotStoredNote({ kept }: { kept: CartLine[] }) {
  if (kept.length === 0) return null;
  return (
    <p className="text-sm" data-testid="held-table-unsent">
      Not stored: {labels(kept)}. Take Over puts them back in the cart to send; Cancel leaves them out.
    </p>
  );
}

/** What the till holds once the table is its own: the order's stored lines, and each of the cashier's lines not sent yet. */
export function TakenOverNote({ stored, kept }: { stored: CartLine[]; kept: CartLine[] }) {
  return (
    <div className="space-y-0.5" data-testid="taken-over-note">
      <div>{stored.length > 0 ? `On the order, in the cart: ${labels(stored)}` : 'No lines on the order yet'}</div>
      {kept.length > 0 && <div>Back in the cart, not sent yet: {labels(kept)}. Send them with KOT or Pay.</div>}
    </div>
  );
}
