// The menu as another till changes it, against two real programs: the primary (the front desk)
// and a till joined to it as "Bar Counter". A dish switched off at the front desk leaves the bar
// till's grid at once (no wait for the grid's next read), its line in the bar's cart is marked and
// refused by name at the KOT; a price changed there is the price the bar's cart shows for a line
// not sent yet, which is the price the bill then charges.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, addPlain, chromium, invokeAs, money, querySql, shot, tile } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';
import { linkedTills } from './linked-tills-fixture.mjs';

const MANAGER_PIN = '13579';
const WITHIN_MS = 5_000;
const cartLine = (page, name) => page.getByTestId('cart-line').filter({ hasText: name });

describe('the menu another till changes', () => {
  it('leaves this till’s grid at once when switched off there, and its cart shows the price changed there', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const { bar, front, barPage, barErrors } = await linkedTills(t, { managerPin: MANAGER_PIN });

    // The bar's cart holds Jeera Rice and Veg Pulao for T1, nothing sent.
    await addOnTable(barPage, 'T1', 'Jeera Rice');
    await addPlain(barPage, 'Veg Pulao');
    assert.equal(money(await cartLine(barPage, 'Veg Pulao').getByTestId('cart-line-total').innerText()), 180);

    // The front desk switches Jeera Rice off and puts Veg Pulao up to ₹210.
    const changed = Date.now();
    const off = await invokeAs(front.page, 'toggle_item_availability', { id: 'item-29' });
    assert.equal(off?.error, undefined, JSON.stringify(off));
    const priced = await invokeAs(front.page, 'update_menu_item', { id: 'item-30', input: { price: 210 } });
    assert.equal(priced?.error, undefined, JSON.stringify(priced));

    await tile(barPage, 'Jeera Rice').waitFor({ state: 'detached', timeout: WITHIN_MS });
    t.diagnostic(`Jeera Rice left the bar till's grid ${Date.now() - changed} ms after the front desk switched it off`);
    await cartLine(barPage, 'Jeera Rice').getByText('Unavailable: remove it before the KOT').waitFor({ timeout: WITHIN_MS });
    await barPage.waitForFunction(
      () => [...document.querySelectorAll('[data-testid="cart-line"]')].some((l) => l.textContent.includes('Veg Pulao') && l.querySelector('[data-testid="cart-line-total"]')?.textContent.includes('210')),
      null,
      { timeout: WITHIN_MS, polling: 50 },
    );
    t.diagnostic(`the bar's cart showed Veg Pulao at ₹210 ${Date.now() - changed} ms after the change`);
    await shot(barPage, 'menu-across-tills-1280x800');
    await barPage.setViewportSize({ width: 1024, height: 768 });
    await cartLine(barPage, 'Jeera Rice').getByText('Unavailable: remove it before the KOT').waitFor();
    await shot(barPage, 'menu-across-tills-1024x768');
    await barPage.setViewportSize({ width: 1280, height: 800 });

    // The KOT the cashier sends anyway is refused by name, nothing stored.
    await barPage.getByRole('button', { name: 'KOT [F5]' }).click();
    await seenToast(barPage, 'Failed to create KOT', 'Cannot add "Jeera Rice": it is marked unavailable in the menu');
    assert.deepEqual(JSON.parse(querySql(bar.dataDir, 'SELECT COUNT(*) AS n FROM orders')), [{ n: 0 }]);

    // Without it, the bill charges Veg Pulao at the price the cart showed.
    await cartLine(barPage, 'Jeera Rice').getByRole('button', { name: 'Item options' }).click();
    await barPage.getByRole('menuitem', { name: 'Remove Item' }).click();
    await cartLine(barPage, 'Jeera Rice').waitFor({ state: 'detached' });
    await barPage.getByRole('button', { name: 'KOT [F5]' }).click();
    const preview = barPage.getByRole('dialog', { name: /^KOT Preview - / });
    await preview.getByRole('button', { name: 'Print' }).click();
    await preview.waitFor({ state: 'detached' });
    const [line] = JSON.parse(querySql(bar.dataDir, "SELECT item_name, unit_price FROM order_items"));
    assert.deepEqual(line, { item_name: 'Veg Pulao', unit_price: 210 });
    assert.equal(money(await cartLine(barPage, 'Veg Pulao').getByTestId('cart-line-total').innerText()), 210);
    assert.deepEqual(barErrors, []);
  });
});
