// A table where two tills cut off from each other each opened an order, as the floor shows it
// once they meet: the card stays on the order seated first, says that the table holds two open
// orders, and opens each of them, so that neither is on no floor; a table of one order says
// nothing of the kind. At 1280x800 and 1024x768.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { host, invokeAs, querySql, runSql, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, settled } from './harness.mjs';
import { SIZES } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();

describe('a table of two open orders on the floor', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('keeps the card on the first order, says it holds two and opens each', async () => {
    const h = await host();
    const { page, context, errors } = await signIn(h);

    // This till's guests at T3, a Dal Makhani sent; the same at T1, one order only.
    const ours = await invokeAs(page, 'create_order', { input: { orderType: 'dine_in', tableNumber: 'T3' } });
    assert.ok(!ours?.error, JSON.stringify(ours));
    const added = await invokeAs(page, 'add_order_item', { orderId: ours.id, input: { itemId: 'item-4', quantity: 1, idempotencyKey: `${ours.id}-dal` } });
    assert.ok(!added?.error, JSON.stringify(added));
    const alone = await invokeAs(page, 'create_order', { input: { orderType: 'dine_in', tableNumber: 'T1' } });
    assert.ok(!alone?.error, JSON.stringify(alone));

    // The other till's order at T3, opened while the two were apart, as the heal's copy leaves it
    // here: later than ours, with a Butter Chicken on it.
    runSql(
      h.dataDir,
      `INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, created_at, updated_at, subtotal, grand_total)
         SELECT 'apart-t3', 'T2-001', 'dine_in', 'active', 'T3', business_date, 'T2', strftime('%Y-%m-%dT%H:%M:%SZ', created_at, '+1 minute'),
                strftime('%Y-%m-%dT%H:%M:%SZ', created_at, '+1 minute'), 350, 367.5 FROM orders WHERE id = '${ours.id}';
       INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at)
         VALUES ('apart-t3-line', 'apart-t3', 'item-5', 'Butter Chicken', 1, 350, 5, 350, 'sent_to_kitchen', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'));`,
    );
    const [{ order_number: ourNumber }] = JSON.parse(querySql(h.dataDir, `SELECT order_number FROM orders WHERE id = '${ours.id}'`));

    await page.getByRole('button', { name: 'Select Table' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const card = (n) => picker.getByTestId('table-card').filter({ has: page.getByText(n, { exact: true }) });
    const t3 = card('T3');
    await t3.getByText(`#${ourNumber}`).waitFor({ timeout: 15_000 });
    await t3.getByText('2 open orders', { exact: true }).waitFor();
    await card('T1').getByText(`#${alone.orderNumber}`).waitFor();
    assert.equal(await card('T1').getByText(/open orders/).count(), 0, 'a table of one order says nothing of more');

    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await t3.getByText('2 open orders', { exact: true }).waitFor();
      await page.screenshot({ path: join(artifactsDir, `floor-two-open-orders-${width}x${height}.png`) });
    }

    // A tap on the card asks which order; each opens, the other till's with its line.
    await t3.getByRole('button', { name: /^T3\b/ }).click();
    const chooser = page.getByRole('dialog', { name: 'Table T3 holds 2 open orders' });
    await chooser.getByRole('button', { name: `Open #${ourNumber}` }).waitFor();
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, `floor-two-open-orders-chooser-${page.viewportSize().width}x${page.viewportSize().height}.png`) });
    await chooser.getByRole('button', { name: 'Open #T2-001' }).click();
    await chooser.waitFor({ state: 'detached' });
    await picker.waitFor({ state: 'detached' });
    const cart = page.getByTestId('cart-panel');
    await cart.getByText('Butter Chicken').waitFor({ timeout: 15_000 });
    assert.equal(await cart.getByText('Dal Makhani').count(), 0);

    await page.getByRole('button', { name: 'Table T3' }).click();
    const again = page.getByRole('dialog', { name: 'Select Table' });
    await card('T3').getByText('2 open orders', { exact: true }).waitFor({ timeout: 15_000 });
    await card('T3').getByRole('button', { name: /^T3\b/ }).click();
    await page.getByRole('dialog', { name: 'Table T3 holds 2 open orders' }).getByRole('button', { name: `Open #${ourNumber}` }).click();
    await again.waitFor({ state: 'detached' });
    await cart.getByText('Dal Makhani').waitFor({ timeout: 15_000 });
    assert.equal(await cart.getByText('Butter Chicken').count(), 0);

    assert.deepEqual(errors, []);
    await context.close();
  });
});
