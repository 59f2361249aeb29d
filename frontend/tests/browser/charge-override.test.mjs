// The cart's charge rows: a packaging charge lowered with the manager PIN before the order
// exists, carried into the order, then raised and reset on the stored order.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { invokeInPage, seenToast } from './harness.mjs';
import { chromium, eventually, host, money, querySql, runSql, sessionToken, shot, signIn, tile } from './billing-fixture.mjs';

const MANAGER_PIN = '5173';
const stored = (h) => JSON.parse(querySql(h.dataDir, "SELECT packaging_charge, packaging_charge_override FROM orders WHERE status <> 'held'") || '[]');

async function modify(page, amount) {
  await page.getByRole('button', { name: 'Modify Packaging' }).click();
  const dialog = page.getByRole('dialog', { name: 'Modify Packaging' });
  await dialog.getByText('Default: ₹20.00').waitFor();
  await dialog.getByLabel('Amount').fill(String(amount));
  await dialog.getByRole('button', { name: 'Apply' }).click();
  return dialog;
}

describe('charge override', () => {
  it('lowers the packaging charge only with the manager PIN and keeps it on the order', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET packaging_charge = 20, apply_packaging_charge_takeaway = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const set = await invokeInPage(page, 'update_manager_pin', { token: await sessionToken(page), currentPin: '', newPin: MANAGER_PIN });
    assert.ok(!set.error, JSON.stringify(set.error));
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await tile(page, 'Masala Chai').click();
    await page.getByRole('dialog', { name: 'Masala Chai' }).getByRole('button', { name: /Add to Cart/ }).click();
    assert.equal(money(await page.getByTestId('cart-packaging').textContent()), 20);

    // Lower than the default: a PIN is asked for, a wrong one refused.
    const dialog = await modify(page, 10);
    await dialog.getByText('Manager PIN required to lower this charge').waitFor();
    await dialog.getByLabel('Manager PIN').fill('1111');
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await dialog.getByText('Invalid manager PIN').waitFor();
    await dialog.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await seenToast(page, 'Packaging updated');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(money(await page.getByTestId('cart-packaging').textContent()), 10);
    await page.getByRole('button', { name: 'Modify Packaging' }).getByText('Modified').waitFor();
    await shot(page, 'billing-charge-modified-1280x800');

    // The order is made with the lowered charge.
    await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const pay = page.getByRole('dialog', { name: /^Payment - / });
    await pay.getByTestId('payment-total').waitFor();
    assert.deepEqual(stored(h), [{ packaging_charge: 10, packaging_charge_override: 10 }]);
    await page.keyboard.press('Escape');
    await pay.waitFor({ state: 'detached' });

    // On the stored order: raised without a PIN, then reset to the default.
    await modify(page, 25);
    await seenToast(page, 'Packaging updated');
    await eventually(() => assert.deepEqual(stored(h), [{ packaging_charge: 25, packaging_charge_override: 25 }]));
    await page.getByRole('button', { name: 'Modify Packaging' }).click();
    await page.getByRole('dialog', { name: 'Modify Packaging' }).getByRole('button', { name: 'Reset to Default' }).click();
    await seenToast(page, 'Packaging reset to default');
    await eventually(() => assert.deepEqual(stored(h), [{ packaging_charge: 20, packaging_charge_override: null }]));
    // The cart shows the stored order's charge once it has read the order again.
    await page.getByTestId('cart-packaging').filter({ hasText: '₹20.00' }).waitFor();

    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    await context.close();
  });
});
