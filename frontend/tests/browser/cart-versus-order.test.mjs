// The cart's bill preview against the order the program stores from the same lines, for the
// tax set-ups a restaurant can choose: the figures the cashier quoted are the ones charged.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, invokeAs, money, querySql, runSql, signIn, tile } from './billing-fixture.mjs';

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

// With a discount or an offer the cart, the payment dialog and the stored bill give one total:
// the discount comes off before the tax everywhere. Each regime with a charge of its own.
const REGIMES = [
  ['GST', "tax_regime = 'india_gst', packaging_charge = 20, apply_packaging_charge_takeaway = 1"],
  ['simple VAT', "tax_regime = 'simple_vat', vat_rate = 12.5, vat_reduced_rate = 7.5, packaging_charge = 15, apply_packaging_charge_takeaway = 1"],
  ['US sales tax', "tax_regime = 'us_sales_tax', tax_inclusive = 0, state_tax_rate = 6.25, city_tax_rate = 2, county_tax_rate = 1, packaging_charge = 10, apply_packaging_charge_takeaway = 1"],
];

const cartTotal = async (page) => money(await page.getByTestId('cart-total').textContent());

/** Waits until the cart shows `want` (the figure the back end stored), then returns what it shows. */
async function cartShows(page, want) {
  await eventually(async () => assert.equal(Math.round((await cartTotal(page)) * 100), Math.round(want * 100)));
  return cartTotal(page);
}

/** Pays through the customer step; the payment dialog's total and the stored grand total. */
async function payAndRead(page, h) {
  await page.getByTestId('cart-panel').getByRole('button', { name: /^Pay/ }).click();
  await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
  const dialog = page.getByRole('dialog', { name: /^Payment - / });
  const total = money(await dialog.getByTestId('payment-total').textContent());
  const [order] = JSON.parse(querySql(h.dataDir, "SELECT grand_total FROM orders WHERE status <> 'cancelled' ORDER BY created_at DESC LIMIT 1"));
  return { dialog: total, stored: order.grand_total };
}

/** A takeaway order of Masala Chai and two Butter Naan, held and recalled: its lines are on the order. */
async function recalled(page, h) {
  await page.getByRole('tab', { name: 'Takeaway' }).click();
  await add(page, 'Masala Chai');
  await add(page, 'Butter Naan');
  await add(page, 'Butter Naan');
  await page.keyboard.press('F3');
  await page.getByText('No items in cart').waitFor();
  const [{ order_number: number }] = JSON.parse(querySql(h.dataDir, "SELECT order_number FROM orders WHERE status = 'held'"));
  await page.keyboard.press('F4');
  const panel = page.getByRole('dialog', { name: 'Held Orders' });
  await panel.getByText(number).click();
  await panel.waitFor({ state: 'detached' });
  await page.getByTestId('cart-line').filter({ hasText: 'Masala Chai' }).waitFor();
}

const storedTotal = (h) => JSON.parse(querySql(h.dataDir, "SELECT grand_total FROM orders WHERE status <> 'cancelled' ORDER BY created_at DESC LIMIT 1"))[0].grand_total;

const ADJUSTMENTS = {
  // On the recalled order, then one line more that is not yet on it: the cart adds it to the order's bill.
  'a bill discount': async (page, h) => {
    await recalled(page, h);
    await page.getByTestId('cart-panel').getByRole('button', { name: 'Discount', exact: true }).click();
    const bill = page.getByRole('dialog', { name: 'Apply Discount' });
    await bill.getByLabel('Percentage', { exact: true }).fill('10');
    await bill.getByRole('button', { name: 'Apply', exact: true }).click();
    await bill.waitFor({ state: 'detached' });
    await eventually(() => assert.ok(JSON.parse(querySql(h.dataDir, "SELECT discount_amount FROM orders WHERE status = 'active'"))[0].discount_amount > 0));
    await page.getByTestId('cart-totals').getByText('Discount', { exact: true }).waitFor();
    const onOrder = await cartShows(page, storedTotal(h));
    assert.equal(onOrder, storedTotal(h), 'the cart shows the discounted order as stored');
    await add(page, 'Masala Chai');
    await page.getByTestId('cart-line').nth(2).waitFor();
  },
  'an item discount': async (page, h) => {
    await recalled(page, h);
    const naan = page.getByTestId('cart-line').filter({ hasText: 'Butter Naan' });
    await naan.getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Item Discount' }).click();
    const item = page.getByRole('dialog', { name: 'Item Discount' });
    await item.getByLabel('Percentage', { exact: true }).fill('25');
    await item.getByRole('button', { name: 'Apply Discount', exact: true }).click();
    await item.waitFor({ state: 'detached' });
    await naan.getByText(/^Discount -/).waitFor();
    await eventually(() => assert.ok(JSON.parse(querySql(h.dataDir, "SELECT discount_amount FROM order_items WHERE item_name = 'Butter Naan'"))[0].discount_amount > 0));
  },
  // Before any order exists: the cart's own preview.
  'an offer': async (page) => {
    await invokeAs(page, 'create_offer', {
      input: { name: 'Tenth off', offerType: 'volume', validFrom: '2020-01-01', rules: [{ ruleType: 'spend_amount', minAmount: 0 }], rewards: [{ rewardType: 'discount_order', discountType: 'percentage', discountValue: 10 }] },
    });
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await add(page, 'Masala Chai');
    await add(page, 'Butter Naan');
    await add(page, 'Butter Naan');
    await page.getByTestId('cart-panel').getByRole('button', { name: 'Offers', exact: true }).click();
    const sheet = page.getByTestId('available-offers');
    await sheet.getByTestId('available-offer').first().getByRole('button', { name: 'Apply' }).click();
    await sheet.waitFor({ state: 'detached' });
    await page.getByTestId('cart-panel').getByText('Offer Discount').waitFor();
  },
};

describe('cart, payment and bill agree under discounts and offers', () => {
  for (const [regime, settings] of REGIMES) {
    for (const [adjustment, apply] of Object.entries(ADJUSTMENTS)) {
      it(`${adjustment} under ${regime}`, async (t) => {
        if (!chromium) return t.skip('the program with its browser host is not built');
        const h = await host();
        runSql(h.dataDir, `UPDATE settings SET ${settings} WHERE id = 1`);
        const { page, errors, context } = await signIn(h);
        await apply(page, h);
        const cart = await cartTotal(page);
        const { dialog, stored } = await payAndRead(page, h);
        assert.deepEqual({ cart, dialog }, { cart: stored, dialog: stored }, `stored grand total ${stored}`);
        assert.deepEqual(errors, []);
        await context.close();
      });
    }
  }
});
