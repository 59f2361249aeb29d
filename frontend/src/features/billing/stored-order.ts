// The order as the back end stores it, read as one: its figures and its lines from the same
// moment, so that the cart never lists the lines of one moment under the total of another.
// The till reads it when it opens an order and again whenever the order changes anywhere (in
// another tab, on a handheld, on another till).
import type { ItemAddon, ItemVariant, MenuItem, Order, OrderItemView } from '@/lib/bindings';
import { menuReadApi } from '@/lib/menu';
import { orderApi } from './api';
import type { CartLine } from './cart-totals';

/** An order and its lines as one read gave them; `readAt` is when that read began (ms). */
export interface StoredBill {
  order: Order;
  lines: OrderItemView[];
  readAt: number;
}

// Reads a bill that moved under it again: a busy table changes a few times a second at most.
const MAX_TRIES = 4;

/**
 * The order and its lines of one moment. The order is read before and after its lines; every
 * write of a line writes the order's stamp too (its totals are worked out again), so one stamp on
 * both sides means the lines are the ones those figures were made of. A bill still moving
 * after a few tries is given as last read: the next change reads it again.
 */
export async function readStoredBill(orderId: string, now: () => number = Date.now): Promise<StoredBill> {
  let readAt = now();
  let order = await orderApi.getOrder(orderId);
  for (let attempt = 1; ; attempt += 1) {
    const lines = await orderApi.getOrderItems(orderId);
    const again = await orderApi.getOrder(orderId);
    if ((again.updatedAt === order.updatedAt && again.grandTotal === order.grandTotal) || attempt >= MAX_TRIES) {
      return { order: again, lines, readAt };
    }
    readAt = now();
    order = again;
  }
}

/**
 * A line's item as the line names it, where the menu no longer has it: the bill still charges
 * the line, so the cart still lists it, by its stored name and price.
 */
function itemOfLine(line: OrderItemView): MenuItem {
  return {
    id: line.itemId,
    categoryId: '',
    name: line.itemName,
    shortName: null,
    description: null,
    price: line.unitPrice,
    taxRate: line.taxRate,
    isVeg: false,
    isAvailable: false,
    station: '',
    preparationTime: null,
    displayOrder: 0,
    imagePath: null,
    isBarItem: false,
    consumptionModel: null,
    containsNuts: false,
    containsGluten: false,
    containsDairy: false,
    containsShellfish: false,
    containsEggs: false,
    containsSoy: false,
    containsSesame: false,
    isVegan: false,
    hsnCode: null,
    createdAt: line.createdAt,
    updatedAt: line.createdAt,
  };
}

/**
 * Stored lines as the cart shows them: priced as stored (not at today's menu price), with their
 * variant and add-ons, marked sent once they left for the kitchen. Every stored line is listed,
 * one whose item left the menu by its stored name; an option switched off since is dropped from
 * its line's options (its price stays in the line's stored figure).
 */
export async function cartLinesOf(lines: readonly OrderItemView[], menuAtHand?: readonly MenuItem[]): Promise<CartLine[]> {
  if (lines.length === 0) return [];
  // The menu the screen already holds serves while it knows every line's item.
  const known = menuAtHand && lines.every((l) => menuAtHand.some((m) => m.id === l.itemId));
  const menu = known ? menuAtHand : await menuReadApi.getMenuItems();
  const items = new Map(menu.map((m) => [m.id, m]));
  const withVariant = [...new Set(lines.filter((l) => l.variantId).map((l) => l.itemId))];
  const withAddons = [...new Set(lines.filter((l) => l.addonIds?.length).map((l) => l.itemId))];
  const [variants, addons] = await Promise.all([
    Promise.all(withVariant.map(async (id) => [id, await menuReadApi.getItemVariants(id)] as const)).then((e) => new Map<string, ItemVariant[]>(e)),
    Promise.all(withAddons.map(async (id) => [id, await menuReadApi.getItemAddons(id)] as const)).then((e) => new Map<string, ItemAddon[]>(e)),
  ]);
  const out: CartLine[] = [];
  for (const line of lines) {
    const item = items.get(line.itemId) ?? itemOfLine(line);
    const chosen = new Set(line.addonIds ?? []);
    out.push({
      id: `stored-${line.id}`,
      item,
      variant: line.variantId ? variants.get(line.itemId)?.find((v) => v.id === line.variantId) : undefined,
      addons: (addons.get(line.itemId) ?? []).filter((a) => chosen.has(a.id)),
      quantity: line.quantity,
      notes: line.notes ?? undefined,
      unitPrice: line.unitPrice,
      totalPrice: line.totalPrice,
      orderItemId: line.id,
      sentToKitchen: line.status !== 'pending',
      discountPercent: line.discountPercent,
      discountAmount: line.discountAmount,
      isComp: line.isComp,
    });
  }
  return out;
}
