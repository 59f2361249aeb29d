// Leaving the table picker, and paying for what the cart holds. A dine-in order on T1 with its
// ticket sent stays on T1 whichever way the picker is left (its X, Esc), and Pay then takes the
// payment for that order; an empty cart offers no Pay, and nothing is stored for nothing. A cart
// with no table yet leaves the picker as a takeaway, as before.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { addOnTable, chromium, host, money, querySql, sendKot, signIn, tile } from './billing-fixture.mjs';
import { artifactsDir, settled } from './harness.mjs';
import { SIZES } from './till-controls.mjs';

const ordersOf = (h) => JSON.parse(querySql(h.dataDir, 'SELECT order_number, order_type, table_number, status, grand_total FROM orders ORDER BY created_at') || '[]');

async function shotsAtEachSize(page, name, shown) {
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await settled(page);
    await shown();
    await page.screenshot({ path: join(artifactsDir, `${name}-${width}x${height}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('leaving the table picker', () => {
  it('keeps a dine-in order with its ticket on its table, and Pay then pays that order', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context, errors } = await signIn(h);
    const refused = [];
    page.on('response', async (r) => r.status() === 400 && refused.push(r.url().split('/').pop()));
    await addOnTable(page, 'T1', 'Dal Makhani');
    await sendKot(page);
    const cart = page.getByTestId('cart-panel');
    const stored = ordersOf(h);
    assert.equal(stored.length, 1);
    const [order] = stored;
    const picker = page.getByRole('dialog', { name: 'Select Table' });

    for (const [way, leave] of [
      ['its X', () => picker.getByRole('button', { name: 'Close' }).first().click()],
      ['Esc', () => page.keyboard.press('Escape')],
      ['its footer button', () => picker.getByRole('button', { name: 'Close', exact: true }).last().click()],
    ]) {
      await page.getByRole('button', { name: 'Table T1' }).click();
      await picker.waitFor();
      // Nothing here would make the cart a takeaway: the button says what it does.
      assert.equal(await picker.getByRole('button', { name: 'Cancel (Switch to Takeaway)' }).count(), 0, way);
      if (way === 'its X') {
        await shotsAtEachSize(page, 'table-picker-held-order', () => picker.getByRole('button', { name: /^T1\b/ }).waitFor());
      }
      await leave();
      await picker.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Table T1' }).waitFor();
      assert.equal(await page.getByRole('tab', { name: 'Dine In' }).getAttribute('aria-selected'), 'true', way);
      await cart.getByText(/KOT Sent/).waitFor();
      assert.equal(await cart.getByTestId('cart-line').count(), 1, way);
      assert.equal(money(await cart.getByTestId('cart-total').innerText()), order.grand_total, way);
      assert.deepEqual(ordersOf(h), stored, `${way}: nothing is stored`);
    }

    // Pay takes the payment for T1's order, with its bill; nothing reads as paid before it is.
    await page.keyboard.press('F6');
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const payment = page.getByRole('dialog', { name: new RegExp(`^Payment - ${order.order_number}\\b`) });
    await payment.getByTestId('payment-total').waitFor();
    assert.equal(money(await payment.getByTestId('payment-total').innerText()), order.grand_total);
    assert.equal(await page.getByText('Payment Complete!').count(), 0);
    await shotsAtEachSize(page, 'table-picker-then-pay', () => payment.getByTestId('payment-total').waitFor());
    assert.deepEqual(ordersOf(h), stored, 'opening the payment stores no order');
    await payment.getByRole('button', { name: /^Cancel/ }).click();
    await payment.waitFor({ state: 'detached' });

    // An empty cart offers no Pay, by the button or by F6, and stores nothing.
    await cart.getByRole('button', { name: 'Clear' }).click();
    await cart.getByText('No items in cart').waitFor();
    const pay = cart.getByRole('button', { name: /^Pay/ });
    assert.equal(await pay.isDisabled(), true);
    await page.keyboard.press('F6');
    await settled(page);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByText('Payment Complete!').count(), 0);
    assert.deepEqual(ordersOf(h), stored, 'an empty cart stores no order');
    // No printer is set up here: the ticket's print is the one refusal, and its console line the one entry.
    assert.deepEqual(refused, ['print_kot']);
    assert.deepEqual(errors.filter((e) => !String(e).includes('status of 400 (Bad Request) (http://127.0.0.1:')), []);
    await context.close();
  });

  it('makes a cart with no table yet a takeaway one, storing nothing', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context, errors } = await signIn(h);
    // A dine-in cart asks for its table first.
    await tile(page, 'Dal Makhani').click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    await picker.getByRole('button', { name: 'Cancel (Switch to Takeaway)' }).waitFor();
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    // The cart was never at a table: closing without one makes it a takeaway, the dish not added.
    await page.getByRole('tab', { name: 'Takeaway', selected: true }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByTestId('cart-line').count(), 0);
    assert.deepEqual(ordersOf(h), []);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
