// The till's top bar while a cashier switches the order type back and forth, at both sizes a
// till runs at: one row of one height whatever the type, every control of the bar, every menu
// tile and the cart to the pixel where they stood, and the type's own control (the table's
// button, the delivery payment switch) shown in the one room the bar keeps for it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { assertInsideWindow, chromium, host, settled, shot, signIn } from './billing-fixture.mjs';
import { SIZES } from './till-controls.mjs';

/**
 * Where everything stands, in whole pixels: the bar, each of its controls (by name, the type's
 * own room apart), that room, the menu's tiles (by their text) and the cart.
 */
function layout(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
    };
    const seen = (el) => el.checkVisibility({ visibilityProperty: true }) && el.getBoundingClientRect().width > 0;
    const bar = document.querySelector('[data-testid="pos-top-bar"]');
    const room = bar.querySelector('[data-testid="order-type-extras"]');
    const named = (elements, nameOf) => {
      const out = {};
      for (const el of elements) {
        const name = nameOf(el);
        let key = name;
        for (let n = 2; key in out; n += 1) key = `${name} #${n}`;
        out[key] = box(el);
      }
      return out;
    };
    const controls = [...bar.querySelectorAll('button, [role="tab"]')].filter((el) => seen(el) && !room?.contains(el));
    return {
      bar: box(bar),
      controls: named(controls, (el) => el.getAttribute('aria-label') || el.innerText.replace(/\s+/g, ' ').trim() || el.dataset.testid),
      room: room && box(room),
      tiles: named(document.querySelectorAll('[data-testid="menu-tile"]'), (el) => el.innerText.replace(/\s+/g, ' ').trim()),
      cart: box(document.querySelector('[data-testid="cart-panel"]')),
    };
  });
}

/** The names of the controls shown in the type's own room. */
const inTheRoom = (page) =>
  page
    .getByTestId('order-type-extras')
    .evaluate((room) => [...room.querySelectorAll('button')].filter((b) => b.checkVisibility({ visibilityProperty: true })).map((b) => b.innerText.trim()));

/** Chooses `type` as a cashier does; dine-in asks for the table, and T1 is taken. */
async function chooseType(page, type) {
  await page.getByRole('tab', { name: type }).click();
  if (type === 'Dine In') {
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    await picker.getByRole('button', { name: /^T1\b/ }).click();
    await picker.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Table T1' }).waitFor();
  }
  assert.equal(await page.getByRole('tab', { name: type }).getAttribute('aria-selected'), 'true');
  await settled(page);
}

const OWN_CONTROLS = { 'Dine In': ['Table T1'], Takeaway: [], Delivery: ['Prepaid', 'COD'] };

describe("the till's top bar across order types", () => {
  it('keeps one row, and every control, tile and the cart in place, at 1280x800 and 1024x768', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await chooseType(page, 'Takeaway');
      const first = await layout(page);
      // One row: every control of the bar on the same line, and the bar no taller than one of them and its padding.
      const tops = new Set(Object.values(first.controls).map((c) => c.y + c.height / 2));
      assert.equal(tops.size, 1, `${width}x${height}: the bar's controls stand on one row: ${JSON.stringify(first.controls)}`);
      assert.ok(first.bar.height < 2 * first.controls.KOTs.height, `${width}x${height}: the bar is one row high (${first.bar.height} px)`);
      for (const name of ['Dine In', 'Takeaway', 'Delivery', 'KOTs', 'More', 'User menu']) assert.ok(first.controls[name], `${width}x${height}: ${name} is on the bar`);
      assert.ok(Object.keys(first.tiles).length > 0);
      for (const type of ['Dine In', 'Takeaway', 'Delivery', 'Dine In', 'Delivery', 'Takeaway']) {
        await chooseType(page, type);
        assert.deepEqual(await layout(page), first, `${width}x${height}: something moved when ${type} was chosen`);
        assert.deepEqual(await inTheRoom(page), OWN_CONTROLS[type], `${width}x${height}: ${type}'s own controls`);
        await assertInsideWindow(page);
        await shot(page, `till-order-type-${type.replace(' ', '-').toLowerCase()}-${width}x${height}`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});
