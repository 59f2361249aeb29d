// A bill charged to a guest's house account from the payment dialog against the real program:
// the account's limits are shown and refuse an amount
// beyond them, and a part on credit with the rest in cash closes the bill and books the charge.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addPlain, chromium, eventually, host, money, querySql, runSql, shot, signIn } from './billing-fixture.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

describe('credit in the payment dialog', () => {
  for (const [size, viewport] of [['1280x800', { width: 1280, height: 800 }], ['1024x768', { width: 1024, height: 768 }]]) {
    it(`charges part of a bill to a customer's account within its limit (${size})`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      runSql(h.dataDir, 'UPDATE settings SET credit_enabled = 1, default_credit_limit = 5000 WHERE id = 1');
      const { page, errors, context } = await signIn(h, viewport);
      await page.getByRole('tab', { name: 'Takeaway' }).click();
      await addPlain(page, 'Dal Makhani');
      const total = money(await page.getByTestId('cart-total').textContent());
      // Meera may take 10.00 less than the bill on credit.
      const owed = Math.round((5000 - total + 10) * 100) / 100;
      const available = Math.round((total - 10) * 100) / 100;
      runSql(h.dataDir, `INSERT INTO customers (id, phone, name, credit_balance) VALUES ('cust_meera', '9833344455', 'Meera Shah', ${owed})`);

      await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
      const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
      await step.getByLabel('Search customers').fill('Meera');
      await step.getByRole('button', { name: /Meera Shah/ }).click();
      await step.getByTestId('selected-customer').getByText('Meera Shah').waitFor();
      await step.getByRole('button', { name: /Continue/ }).click();
      const pay = page.getByRole('dialog', { name: /^Payment - / });
      await pay.getByTestId('payment-total').waitFor();

      // R chooses credit; the whole bill is more than the account has left.
      await page.keyboard.press('r');
      assert.equal(await pay.getByRole('radio', { name: /Credit/ }).getAttribute('aria-checked'), 'true', 'R chooses credit');
      const check = pay.getByTestId('credit-check');
      await check.getByText(`Insufficient credit. Available: ${available.toFixed(2)}, Required: ${total.toFixed(2)}`).waitFor();
      const checkText = await check.innerText();
      assert.match(checkText, /Credit Limit\s+₹5,000\.00/);
      assert.match(checkText, new RegExp(`Outstanding\\s+₹${owed.toLocaleString('en-IN', { minimumFractionDigits: 2 })}`));
      assert.match(checkText, new RegExp(`Available\\s+₹${available.toFixed(2)}`));
      assert.ok(checkText.includes(`% utilized. Only ${available.toFixed(2)} remaining of 5000.00 limit.`), checkText);
      assert.equal(await pay.getByRole('button', { name: /Add Payment/ }).isDisabled(), true, 'an amount beyond the limit is held back');
      await shot(page, `credit-payment-refused-${size}`);

      // What is left on the account goes on credit.
      await pay.getByLabel('Amount', { exact: true }).fill(available.toFixed(2));
      await check.getByText(/^Insufficient credit/).waitFor({ state: 'detached' });
      await pay.getByLabel(/Notes/).fill('regular guest');
      await shot(page, `credit-payment-${size}`);
      await pay.getByRole('button', { name: /Add Payment/ }).click();

      // The rest in cash closes the bill.
      await pay.getByText('Payments Made').waitFor();
      await page.waitForFunction((v) => document.querySelector('#payment-amount')?.value === v, '10.00');
      assert.equal(await pay.getByRole('radio', { name: /Cash/ }).getAttribute('aria-checked'), 'true');
      await pay.getByRole('button', { name: /Add Payment/ }).click();
      await page.getByRole('dialog', { name: 'Payment Complete!' }).waitFor();

      await eventually(() => {
        assert.deepEqual(rows(h, 'SELECT payment_method, amount FROM payments ORDER BY created_at'), [
          { payment_method: 'credit', amount: available },
          { payment_method: 'cash', amount: 10 },
        ]);
        const [meera] = rows(h, "SELECT credit_balance AS b FROM customers WHERE id = 'cust_meera'");
        assert.equal(meera.b, 5000);
        assert.deepEqual(rows(h, "SELECT transaction_type AS type, amount, balance_after AS after FROM credit_transactions WHERE customer_id = 'cust_meera'"), [
          { type: 'charge', amount: available, after: 5000 },
        ]);
      });
      assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
      await context.close();
    });
  }
});
