// The cashier's tap on a 500-item menu: Add to Cart until the line is painted in
// the cart, timed in the page with the real program behind it. The goal is
// under 100 ms for the middle of seven adds; this reports the figures and says
// whether the goal holds, and fails only when an add does not reach the cart.
//   node --test bench/bench-billing-tap.mjs          (make bench-billing)
import assert from 'node:assert/strict';
import { it } from 'node:test';
import { chooseTable, chromium, host, runSql, signIn, tile } from '../frontend/tests/browser/billing-fixture.mjs';

const GOAL_MS = 100;

it('Add to Cart with 500 items on the grid', async (t) => {
  if (!chromium) return t.skip('the program with its browser host is not built');
  const h = await host();
  const rows = Array.from({ length: 480 }, (_, i) => `('perf-${i}', 'cat-2', 'Dish ${String(i).padStart(3, '0')}', ${100 + i}, 5.0, ${i % 2}, 'kitchen', ${100 + i})`);
  runSql(h.dataDir, `INSERT INTO menu_items (id, category_id, name, price, tax_rate, is_veg, station, display_order) VALUES ${rows.join(',')}`);
  const { page, errors, context } = await signIn(h);
  const tiles = await page.getByTestId('menu-tile').count();
  assert.ok(tiles >= 500, `${tiles} tiles on the grid`);
  await chooseTable(page, 'T1');
  const times = [];
  for (let i = 0; i < 7; i += 1) {
    await tile(page, `Dish 47${i}`).click();
    const add = page.getByRole('dialog', { name: `Dish 47${i}` }).getByRole('button', { name: /Add to Cart/ });
    await add.waitFor();
    await page.waitForFunction(() => ![...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes('Add to Cart'))?.disabled);
    times.push(
      await page.evaluate(
        (n) =>
          new Promise((resolve) => {
            const start = performance.now();
            const seen = () => document.querySelectorAll('[data-testid="cart-line"]').length > n;
            const observer = new MutationObserver(() => {
              if (seen()) {
                observer.disconnect();
                requestAnimationFrame(() => resolve(performance.now() - start));
              }
            });
            observer.observe(document.body, { childList: true, subtree: true });
            [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes('Add to Cart')).click();
          }),
        i,
      ),
    );
    await page.getByRole('dialog').waitFor({ state: 'detached' });
  }
  assert.equal(await page.getByTestId('cart-line').count(), 7);
  assert.deepEqual(errors, []);
  // The middle of seven: one add may meet another program's burst.
  const median = [...times].sort((a, b) => a - b)[3];
  console.log(`tap-to-cart with ${tiles} tiles: ${times.map((x) => x.toFixed(1)).join(', ')} ms; median ${median.toFixed(1)} ms; ` +
    `goal under ${GOAL_MS} ms: ${median < GOAL_MS ? 'met' : 'NOT met'}`);
  await context.close();
});
