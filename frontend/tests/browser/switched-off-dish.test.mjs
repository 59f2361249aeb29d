// A dish switched off in Menu Management while it sits in an open cart: the cart marks its line
// before the KOT, the KOT is refused naming the dish with nothing stored, and once the line is
// removed the rest goes to the kitchen. Looked at on the two screens a till runs at.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, addPlain, chromium, eventually, host, invokeAs, querySql, sendKot, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';

const MARK = 'Unavailable: remove it before the KOT';
const cartLine = (page, name) => page.getByTestId('cart-line').filter({ hasText: name });

async function markUnavailable(page, name) {
  await fromMoreMenu(page, 'Menu Management');
  const sheet = page.getByTestId('menu-management');
  await sheet.getByRole('tab', { name: 'Menu Items', exact: true }).click();
  await sheet.getByRole('button', { name: `Mark ${name} unavailable` }).click();
  await sheet.getByRole('button', { name: `Mark ${name} available` }).waitFor();
  await sheet.getByRole('button', { name: 'Close', exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
}

describe('a switched-off dish in an open cart', () => {
  it('is marked on its line, refused by name at the KOT with nothing stored, and the rest goes once it is removed', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await addOnTable(page, 'T1', 'Butter Naan');
    await addPlain(page, 'Dal Makhani');
    assert.equal(await page.getByText(MARK).count(), 0, 'nothing is marked while the menu sells both');

    await markUnavailable(page, 'Dal Makhani');
    await cartLine(page, 'Dal Makhani').getByText(MARK).waitFor();
    assert.equal(await cartLine(page, 'Butter Naan').getByText(MARK).count(), 0);
    await shot(page, 'switched-off-dish-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await cartLine(page, 'Dal Makhani').getByText(MARK).waitFor();
    await shot(page, 'switched-off-dish-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // The KOT the cashier sends anyway: refused with the dish's name, and nothing of it stored.
    await page.getByRole('button', { name: 'KOT [F5]' }).click();
    await seenToast(page, 'Failed to create KOT', 'Cannot add "Dal Makhani": it is marked unavailable in the menu');
    assert.equal(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM orders'), '[{"n":0}]');
    assert.equal(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM kots'), '[{"n":0}]');
    await cartLine(page, 'Dal Makhani').getByText(MARK).waitFor();

    // Removed from the cart, the rest goes to the kitchen.
    await cartLine(page, 'Dal Makhani').getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Remove Item' }).click();
    await cartLine(page, 'Dal Makhani').waitFor({ state: 'detached' });
    await sendKot(page);
    await eventually(() =>
      assert.equal(querySql(h.dataDir, "SELECT group_concat(item_name) AS lines FROM order_items WHERE status = 'sent_to_kitchen'"), '[{"lines":"Butter Naan"}]'),
    );
    // What the page logs of the refused send and of printing with no printer, and nothing else.
    const expected = (e) => String(e).startsWith('Failed to load resource: the server responded with a status of 400') || String(e).startsWith('KOT failed: Cannot add "Dal Makhani"');
    assert.deepEqual(errors.filter((e) => !expected(e)), []);
    await context.close();
  });

  it('is never left off an order Pay makes without a word: refused with nothing stored, or the order said to be without it', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const rows = (sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
    const pay = async () => {
      await page.getByRole('button', { name: /^Pay/ }).click();
      await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    };

    // Switched off where this till hears of it: the cart marks the line, and Pay stores nothing.
    await addOnTable(page, 'T2', 'Veg Spring Roll');
    await addPlain(page, 'Dal Makhani');
    await markUnavailable(page, 'Dal Makhani');
    await cartLine(page, 'Dal Makhani').getByText(MARK).waitFor();
    await pay();
    await seenToast(page, 'Failed to create order', '"Dal Makhani" is marked unavailable in the menu: remove it from the cart, then try again. Nothing was stored.');
    assert.deepEqual(rows('SELECT COUNT(*) AS n FROM orders'), [{ n: 0 }]);
    assert.equal(await page.getByRole('dialog', { name: /^Payment - / }).count(), 0, 'no payment dialog opens on a refused cart');
    await cartLine(page, 'Dal Makhani').getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Remove Item' }).click();
    await cartLine(page, 'Dal Makhani').waitFor({ state: 'detached' });

    // Switched off behind this till's back (it has not read the menu since): the store refuses the
    // line, the order it made for the rest is said to be without it, and the cart keeps it to mend.
    await addPlain(page, 'Jeera Rice');
    const off = await invokeAs(page, 'toggle_item_availability', { id: 'item-29' });
    assert.equal(off?.error, undefined, JSON.stringify(off));
    await pay();
    const told = await seenToast(page, 'Not on the order: Jeera Rice ×1', 'Cannot add "Jeera Rice": it is marked unavailable in the menu', 'The order holds Veg Spring Roll ×1');
    assert.doesNotMatch(told, /Failed to create order/);
    assert.deepEqual(rows("SELECT o.table_number, group_concat(i.item_name) AS lines FROM orders o LEFT JOIN order_items i ON i.order_id = o.id GROUP BY o.id"), [
      { table_number: 'T2', lines: 'Veg Spring Roll' },
    ]);
    assert.equal(await page.getByRole('dialog', { name: /^Payment - / }).count(), 0);
    await cartLine(page, 'Jeera Rice').waitFor();
    await shot(page, 'switched-off-dish-pay-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await cartLine(page, 'Jeera Rice').waitFor();
    await shot(page, 'switched-off-dish-pay-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    const expected = (e) => String(e).startsWith('Failed to load resource: the server responded with a status of 400');
    assert.deepEqual(errors.filter((e) => !expected(e)), []);
    await context.close();
  });
});
