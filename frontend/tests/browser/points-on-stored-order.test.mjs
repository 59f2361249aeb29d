// Points chosen on a dine-in order already in the kitchen, against the real program: the order
// exists from its first ticket on, and her points come off the bill the payment is then taken
// for, her ledger gives them up once, and every total on screen is that bill.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, addPlain, chromium, eventually, host, money, querySql, runSql, sendKot, shot, signIn } from './billing-fixture.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

describe('points on a dine-in order in the kitchen', () => {
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    it(`takes them off the bill that is paid, at ${size.width}x${size.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      runSql(
        h.dataDir,
        `UPDATE settings SET loyalty_enabled = 1 WHERE id = 1;
         INSERT INTO customers (id, phone, name, loyalty_points, loyalty_tier) VALUES ('cust_asha', '9876501234', 'Asha Rao', 500, 'Silver');`,
      );
      const { page, errors, context } = await signIn(h, size);
      await addOnTable(page, 'T1', 'Dal Makhani');
      await addPlain(page, 'Veg Spring Roll');
      await sendKot(page);
      const [{ id, full }] = await eventually(() => {
        const found = rows(h, "SELECT id, grand_total AS full FROM orders WHERE table_number = 'T1' AND status = 'active'");
        assert.equal(found.length, 1);
        return found;
      });
      assert.equal(money(await page.getByTestId('cart-total').textContent()), full);

      // At the bill the guest gives her number and spends 110 of her points.
      await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).click();
      const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
      await step.getByLabel('Search customers').fill('Asha');
      await step.getByRole('button', { name: /Asha Rao/ }).click();
      const panel = step.getByRole('group', { name: 'Redeem Points' });
      await panel.getByText('500 pts available').waitFor();
      for (let i = 0; i < 11; i += 1) await panel.getByRole('button', { name: 'More points' }).click();
      await panel.getByText('Saving ₹11.00').waitFor();
      // The cart's bill is the one the payment will be taken for.
      await eventually(async () => assert.equal(money(await page.getByTestId('cart-points-redeemed').textContent()), -11));
      const quoted = money(await page.getByTestId('cart-total').textContent());
      assert.ok(quoted < full, `${quoted} is the bill less her points`);
      await shot(page, `points-on-dine-in-chosen-${size.width}x${size.height}`);
      await step.getByRole('button', { name: /Continue/ }).click();

      const pay = page.getByRole('dialog', { name: /^Payment - / });
      await pay.getByTestId('payment-total').waitFor();
      const [order] = rows(h, `SELECT loyalty_points_redeemed AS points, loyalty_redemption_amount AS value, grand_total AS total FROM orders WHERE id = '${id}'`);
      assert.deepEqual({ points: order.points, value: order.value }, { points: 110, value: 11 });
      assert.equal(money(await pay.getByTestId('payment-total').textContent()), order.total, 'the payment is of the reduced bill');
      assert.equal(order.total, quoted, 'what the cart quoted is what is charged');
      assert.equal(Number(await pay.getByLabel('Amount', { exact: true }).inputValue()), order.total, 'the reduced bill is offered in cash');
      // Her ledger gave them up once, on this order.
      assert.deepEqual(rows(h, "SELECT loyalty_points AS points FROM customers WHERE id = 'cust_asha'"), [{ points: 390 }]);
      assert.deepEqual(rows(h, `SELECT transaction_type AS type, points FROM loyalty_transactions WHERE order_id = '${id}'`), [{ type: 'redeem', points: -110 }]);
      await shot(page, `points-on-dine-in-payment-${size.width}x${size.height}`);

      await pay.getByRole('button', { name: /Add Payment/ }).click();
      const done = page.getByRole('dialog', { name: 'Payment Complete!' });
      await done.waitFor();
      await done.getByRole('button', { name: /Skip Print/ }).click();
      await eventually(() =>
        assert.deepEqual(rows(h, `SELECT status IN ('paid', 'completed') AS settled, loyalty_points_redeemed AS points FROM orders WHERE id = '${id}'`), [{ settled: 1, points: 110 }]),
      );
      assert.deepEqual(rows(h, `SELECT SUM(amount) AS paid FROM payments WHERE order_id = '${id}' AND status = 'completed'`), [{ paid: order.total }]);
      assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
      await context.close();
    });
  }
});
