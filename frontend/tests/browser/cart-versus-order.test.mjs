// The cart's bill preview against the order the program stores from the same lines, for the
// tax set-ups a restaurant can choose: the figures the cashier quoted are the ones charged.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, money, querySql, runSql, signIn, tile } from './billing-fixture.mjs';

// Masala Chai 40 at 12 %, Butter Naan 60 at 5 %: two rates and a bill that needs rounding.
const CASES = [
  ['GST with a packaging charge', "tax_regime = 'india_gst', packaging_charge = 20, apply_packaging_charge_takeaway = 1"],
  ['GST on tax-inclusive prices', "tax_regime = 'india_gst', tax_inclusive = 1, packaging_charge = 0"],
  ['simple VAT at the reduced rate', "tax_regime = 'simple_vat', vat_rate = 12, vat_reduced_rate = 5, packaging_charge = 0"],
  ['simple VAT with a packaging charge', "tax_regime = 'simple_vat', vat_rate = 12.5, vat_reduced_rate = 7.5, packaging_charge = 15, apply_packaging_charge_takeaway = 1"],
];

async function add(page, name) {
  await tile(page, name).click();
  const dialog = page.getByRole('dialog', { name });
  await dialog.getByRole('button', { name: /Add to Cart/ }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The preview's rows by label, as the cashier reads them. */
async function preview(page) {
  const rows = await page.getByTestId('cart-totals').locator('div.flex.justify-between').evaluateAll((els) => els.map((e) => [e.firstElementChild?.textContent ?? '', e.lastElementChild?.textContent ?? '']));
  return Object.fromEntries(rows.map(([label, amount]) => [label.trim(), money(amount)]));
}

const NOT_TAX = new Set(['Subtotal', 'Packaging', 'Service Charge', 'Round Off', 'Total']);

describe('cart preview versus the stored order', () => {
  for (const [name, settings] of CASES) {
    it(name, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      runSql(h.dataDir, `UPDATE settings SET ${settings} WHERE id = 1`);
      const { page, errors, context } = await signIn(h);
      await page.getByRole('tab', { name: 'Takeaway' }).click();
      await add(page, 'Masala Chai');
      await add(page, 'Butter Naan');
      await add(page, 'Butter Naan');
      const shown = await preview(page);
      const shownTax = Object.entries(shown)
        .filter(([label]) => !NOT_TAX.has(label))
        .reduce((sum, [, v]) => sum + v, 0);

      await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
      await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
      await page.getByRole('dialog', { name: /^Payment - / }).getByTestId('payment-total').waitFor();
      const [order] = await eventually(() => {
        const rows = JSON.parse(querySql(h.dataDir, "SELECT subtotal, tax_amount, packaging_charge, round_off, grand_total FROM orders WHERE status <> 'held'") || '[]');
        assert.equal(rows.length, 1);
        return rows;
      });
      const cents = (v) => Math.round(v * 100);
      assert.deepEqual(
        { subtotal: cents(shown.Subtotal), tax: cents(shownTax), packaging: cents(shown.Packaging ?? 0), roundOff: cents(shown['Round Off'] ?? 0), total: cents(shown.Total) },
        { subtotal: cents(order.subtotal), tax: cents(order.tax_amount), packaging: cents(order.packaging_charge), roundOff: cents(order.round_off), total: cents(order.grand_total) },
        JSON.stringify(shown),
      );
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
