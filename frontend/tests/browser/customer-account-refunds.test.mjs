// A customer's account and a refund's money as staff meet them, against the real program: the
// Khata sheet and Customer Details opened again on the same page after a refund to her account
// show what the store holds at once, and a refund paid back in cash and to her account says where
// each part went; the bill its refunds have given back whole is shown refunded and offers no
// Full Refund; and before the PIN, a refund of a bill paid partly on her account says that her
// share goes back to her account and only the rest by the method chosen, in the figures the
// refund then pays.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, invokeAs, querySql, runSql, shot, signIn, tillCalls } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';

const MANAGER_PIN = '2468';
const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

// Priya Shah on a limit of 2,000, credit and points on (a point for every ten rupees), and a menu
// whose bills come to what the tests name: Thali 294.20 and Juice 40 at 12 % (44.80) make 339.00;
// Biryani 150 and Platter 350, both at 5 %, make 157.50 and 367.50.
async function till(h) {
  runSql(
    h.dataDir,
    `UPDATE settings SET credit_enabled = 1, default_credit_limit = 2000, loyalty_enabled = 1 WHERE id = 1;
     INSERT INTO customers (id, phone, name, credit_limit) VALUES ('cust_priya', '9812345678', 'Priya Shah', 2000);
     INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'ca-thali', id, 'Acct Thali', 294.2, 0 FROM categories LIMIT 1;
     INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'ca-juice', id, 'Acct Juice', 40, 12 FROM categories LIMIT 1;
     INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'ca-biryani', id, 'Acct Biryani', 150, 5 FROM categories LIMIT 1;
     INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'ca-platter', id, 'Acct Platter', 350, 5 FROM categories LIMIT 1;`,
  );
  const { page, errors, context } = await signIn(h);
  await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });
  return { page, errors, context };
}

// A takeaway of Priya's with `items`, its bill paid by `payments` ([method, amount]).
async function herBill(page, h, prefix, items, payments) {
  const calls = tillCalls(page, h, prefix);
  const { id } = await calls.ok('create_order', {
    input: { orderType: 'takeaway', customerId: 'cust_priya', customerName: 'Priya Shah', customerPhone: '9812345678' },
  });
  const lines = {};
  for (const item of items) lines[item] = await calls.line(id, item);
  for (const [method, amount] of payments) await calls.pay(id, amount, method);
  return { id, lines, calls };
}

async function openKhata(page) {
  await fromMoreMenu(page, 'Credit / Khata');
  const sheet = page.getByTestId('credit-settlement');
  await sheet.getByPlaceholder('Search customer (phone/name)...').fill('Priya');
  await sheet.getByRole('option', { name: /Priya Shah/ }).click();
  await sheet.getByTestId('credit-account').waitFor();
  return sheet;
}

async function closeKhata(page, sheet) {
  await sheet.getByRole('button', { name: 'Remove customer' }).click();
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
}

async function openDetails(page) {
  await fromMoreMenu(page, 'Customers');
  await page.getByTestId('customers-page').waitFor();
  await page.getByPlaceholder('Search by name or phone...').fill('Priya');
  await page.getByTestId('customer-row').filter({ hasText: 'Priya Shah' }).getByRole('button', { name: 'View details' }).click();
  const details = page.getByRole('dialog').filter({ hasText: 'Customer Details' });
  await details.getByText('Loyalty Points').waitFor();
  return details;
}

async function closeDetails(page, details) {
  await page.keyboard.press('Escape');
  await details.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Back', exact: true }).click();
  await page.getByTestId('billing-screen').waitFor();
}

// The refund dialog of the bill `number`, opened from the Refunds panel's New Refund list.
async function openRefund(page, number) {
  await fromMoreMenu(page, 'Refunds');
  const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
  await panel.getByRole('tab', { name: 'New Refund' }).click();
  await panel.getByTestId('refundable-order').filter({ hasText: number }).getByRole('button', { name: 'Refund', exact: true }).click();
  return { panel, dialog: page.getByRole('dialog', { name: 'Refund Order' }) };
}

// The tile's figure as a person reads it: the number beside its History button.
const pointsShown = async (details) => (await details.getByText('Loyalty Points').locator('..').innerText()).match(/\d+/)?.[0];

describe("a customer's account on screen", () => {
  it('shows the Khata sheet and Customer Details at the store’s figures as soon as a refund moves her account', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await till(h);

    // A credit sale of 339.00 earns her 33 points; both screens show it once read.
    const sale = await herBill(page, h, 'acct', ['ca-thali', 'ca-juice'], [['credit', 339]]);
    await eventually(() => assert.deepEqual(rows(h, "SELECT credit_balance AS owed, loyalty_points AS points FROM customers WHERE id = 'cust_priya'"), [{ owed: 339, points: 33 }]));
    let sheet = await openKhata(page);
    await eventually(async () => assert.match(await sheet.getByTestId('credit-account').innerText(), /Outstanding\s+₹339\.00[\s\S]*Available\s+₹1,661\.00/));
    await closeKhata(page, sheet);
    let details = await openDetails(page);
    await eventually(async () => assert.equal(await pointsShown(details), '33'));
    await closeDetails(page, details);

    // The Juice refunded to her account, 44.80: the store holds 294.20 owed and 29 points.
    await sale.calls.ok('partial_refund_order', {
      id: sale.id,
      input: { reason: 'Spilt', managerPin: MANAGER_PIN, items: [{ orderItemId: sale.lines['ca-juice'], quantity: 1 }] },
    });
    const [held] = rows(h, "SELECT credit_balance AS owed, loyalty_points AS points FROM customers WHERE id = 'cust_priya'");
    assert.deepEqual(held, { owed: 294.2, points: 29 });

    // Opened again on the same page, without a reload: the store's figures, and Full fills what she owes.
    details = await openDetails(page);
    await eventually(async () => assert.equal(await pointsShown(details), '29'));
    await shot(page, 'customer-details-after-refund-1280x800');
    await closeDetails(page, details);
    sheet = await openKhata(page);
    const account = sheet.getByTestId('credit-account');
    await eventually(async () => assert.match(await account.innerText(), /Outstanding\s+₹294\.20[\s\S]*Available\s+₹1,705\.80/));
    await sheet.getByRole('button', { name: 'Full', exact: true }).click();
    assert.equal(await sheet.getByLabel('Amount').inputValue(), '294.20');
    await shot(page, 'khata-after-refund-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'khata-after-refund-1024x768');
    assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
    await context.close();
  });
});

describe('a refund says where the money went', () => {
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    it(`names the cash and her account, and shows the bill refunded whole, at ${size.width}x${size.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      const { page, errors, context } = await till(h);
      await page.setViewportSize(size);
      // 525.00 paid 200 in cash and 325 on her account.
      const bill = await herBill(page, h, `split-${size.width}`, ['ca-biryani', 'ca-platter'], [['cash', 200], ['credit', 325]]);
      const [{ number }] = rows(h, `SELECT order_number AS number FROM orders WHERE id = '${bill.id}'`);

      const refundLine = async (item, name) => {
        const { panel, dialog: whole } = await openRefund(page, number);
        await whole.getByRole('button', { name: 'Partial Refund' }).click();
        const dialog = page.getByRole('dialog', { name: 'Partial Refund' });
        await dialog.getByRole('button', { name: new RegExp(item) }).click();
        await dialog.getByLabel('Manager PIN').fill(MANAGER_PIN);
        await dialog.getByRole('button', { name: /^Refund ₹/ }).click();
        const seen = await seenToast(page, 'Order refunded successfully');
        await shot(page, `${name}-${size.width}x${size.height}`);
        await dialog.waitFor({ state: 'detached' });
        await page.keyboard.press('Escape');
        await panel.waitFor({ state: 'detached' });
        return seen.replace(/\s+/g, ' ').trim();
      };

      // 157.50 back: 60.00 of it from the drawer, 97.50 off what she owes.
      assert.equal(await refundLine('Acct Biryani', 'split-refund-toast'), "Order refunded successfully: ₹60.00 in cash, ₹97.50 to Priya Shah's account");
      assert.deepEqual(rows(h, `SELECT refund_method AS method, amount FROM payment_refunds WHERE order_id = '${bill.id}' ORDER BY refund_method`), [
        { method: 'cash', amount: 60 },
        { method: 'credit', amount: 97.5 },
      ]);
      // The rest, 367.50: 140.00 in cash and 227.50 to her account.
      assert.equal(await refundLine('Acct Platter', 'split-refund-rest-toast'), "Order refunded successfully: ₹140.00 in cash, ₹227.50 to Priya Shah's account");

      // Nothing is left of the bill: New Refund shows it refunded and offers no refund of it.
      await fromMoreMenu(page, 'Refunds');
      const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
      await panel.getByRole('tab', { name: 'New Refund' }).click();
      const row = panel.getByTestId('refundable-order').filter({ hasText: number });
      await row.getByText('REFUNDED', { exact: true }).waitFor();
      assert.equal(await row.getByRole('button', { name: 'Refund', exact: true }).count(), 0);
      await shot(page, `new-refund-refunded-whole-${size.width}x${size.height}`);
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });

      // Opened from the order history, its refund dialog says so and offers no Full Refund.
      await page.keyboard.press('F8');
      const history = page.getByRole('dialog', { name: 'Order History' }).getByTestId('history-row').filter({ hasText: number });
      await history.getByRole('button', { name: new RegExp(number) }).click();
      await history.getByRole('button', { name: 'Refund', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Refund Order' });
      await dialog.getByText('Refunded in full').waitFor();
      assert.equal(await dialog.getByRole('button', { name: 'Full Refund' }).count(), 0);
      assert.equal(await dialog.getByRole('button', { name: 'Partial Refund' }).count(), 0);
      await shot(page, `refund-dialog-refunded-whole-${size.width}x${size.height}`);
      assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
      await context.close();
    });
  }
});

describe('a refund of a bill paid partly on her account', () => {
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    it(`says before the PIN that her share goes back to her account and only the rest in cash, at ${size.width}x${size.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      const { page, errors, context } = await till(h);
      await page.setViewportSize(size);
      // 339.00: 200.00 on her account, 139.00 in cash.
      const bill = await herBill(page, h, `share-${size.width}`, ['ca-thali', 'ca-juice'], [['credit', 200], ['cash', 139]]);
      const [{ number }] = rows(h, `SELECT order_number AS number FROM orders WHERE id = '${bill.id}'`);

      const { dialog: whole } = await openRefund(page, number);
      await whole.getByLabel('Refund Method').selectOption({ label: 'Cash' });
      // Worked out by the refund's own rules: her share to her account, only the rest from the drawer.
      const wholeNote = whole.getByTestId('refund-promise');
      await wholeNote.getByText("Goes back: ₹200.00 to Priya Shah's account, ₹139.00 in cash").waitFor();
      // Said above the PIN, so the manager reads it before approving.
      assert.ok((await wholeNote.boundingBox()).y < (await whole.getByLabel('Manager PIN').boundingBox()).y);
      await shot(page, `refund-account-share-${size.width}x${size.height}`);

      await whole.getByRole('button', { name: 'Partial Refund' }).click();
      const dialog = page.getByRole('dialog', { name: 'Partial Refund' });
      await dialog.getByRole('button', { name: /Acct Juice/ }).click();
      await dialog.getByLabel('Refund Method').selectOption({ label: 'Cash' });
      // 44.80 of 339.00: 26.43 of it was paid on her account, and the drawer pays the rest in whole rupees.
      const note = dialog.getByTestId('refund-promise');
      await note.getByText("Goes back: ₹26.43 to Priya Shah's account, ₹18.00 in cash (round off -₹0.37)").waitFor();
      const promised = (await note.innerText()).replace(/^Goes back: /, '');
      assert.ok((await note.boundingBox()).y < (await dialog.getByLabel('Manager PIN').boundingBox()).y);
      await shot(page, `partial-refund-account-share-${size.width}x${size.height}`);
      await dialog.getByLabel('Manager PIN').fill(MANAGER_PIN);
      await dialog.getByRole('button', { name: /^Refund ₹/ }).click();
      const seen = (await seenToast(page, 'Order refunded successfully')).replace(/\s+/g, ' ').trim();
      // What was promised before the PIN is what was paid after it.
      assert.equal(seen, `Order refunded successfully: ${promised}`);
      // The money went back once: her share to her account, the rest from the drawer.
      assert.deepEqual(rows(h, `SELECT refund_method AS method, amount, round_off AS roundOff FROM payment_refunds WHERE order_id = '${bill.id}' ORDER BY refund_method`), [
        { method: 'cash', amount: 18.37, roundOff: -0.37 },
        { method: 'credit', amount: 26.43, roundOff: 0 },
      ]);
      assert.deepEqual(rows(h, "SELECT credit_balance AS owed FROM customers WHERE id = 'cust_priya'"), [{ owed: 173.57 }]);
      assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
      await context.close();
    });
  }
});

describe('a partial refund of a bill with a discount and her points', () => {
  for (const size of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    it(`offers and gives back what was paid for the line, at ${size.width}x${size.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      // Two Tikkas at 180.00 and a Lassi at 140.00, all at 5 %, 50.00 off the bill and 50 of her points
      // at 0.50: 500.00 - 50.00 + 22.50 tax - 25.00 = 447.50, billed 448.00.
      runSql(
        h.dataDir,
        `UPDATE settings SET redemption_rate = 0.5, max_redemption_percent = 100, points_per_rupee = 0.1 WHERE id = 1;
         INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'pt-tikka', id, 'Points Tikka', 180, 5 FROM categories LIMIT 1;
         INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'pt-lassi', id, 'Points Lassi', 140, 5 FROM categories LIMIT 1;`,
      );
      const { page, errors, context } = await till(h);
      runSql(
        h.dataDir,
        `UPDATE customers SET loyalty_points = 60 WHERE id = 'cust_priya';
         INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after) VALUES ('lt-given', 'cust_priya', 'restore', 60, 60);`,
      );
      await page.setViewportSize(size);
      const calls = tillCalls(page, h, `points-${size.width}`);
      const { id } = await calls.ok('create_order', {
        input: { orderType: 'takeaway', customerId: 'cust_priya', customerName: 'Priya Shah', customerPhone: '9812345678', loyaltyPointsToRedeem: 50 },
      });
      await calls.line(id, 'pt-tikka', 2);
      await calls.line(id, 'pt-lassi');
      await calls.ok('apply_bill_discount', { orderId: id, input: { discountType: 'fixed', discountValue: 50, reasonId: 'dr_3' } });
      assert.deepEqual(rows(h, `SELECT grand_total AS bill, loyalty_redemption_amount AS points FROM orders WHERE id = '${id}'`), [{ bill: 448, points: 25 }]);
      await calls.pay(id, 200, 'card');
      await calls.pay(id, 248, 'cash');
      const [{ number }] = rows(h, `SELECT order_number AS number FROM orders WHERE id = '${id}'`);

      // One Tikka: 162.00 after the 10 % off and 8.10 tax, of which the points paid 9.00.
      const { dialog: whole } = await openRefund(page, number);
      await whole.getByRole('button', { name: 'Partial Refund' }).click();
      const dialog = page.getByRole('dialog', { name: 'Partial Refund' });
      await dialog.getByRole('button', { name: /Points Tikka/ }).click();
      await dialog.getByRole('button', { name: 'Fewer Points Tikka' }).click();
      await dialog.getByLabel('Manager PIN').fill(MANAGER_PIN);
      const button = dialog.getByRole('button', { name: 'Refund ₹161.10' });
      await button.waitFor();
      const box = await button.boundingBox();
      assert.ok(box && box.y + box.height <= size.height, `the refund's button is reachable at ${size.width}x${size.height}`);
      await shot(page, `partial-refund-points-and-discount-${size.width}x${size.height}`);
      await button.click();
      await seenToast(page, 'Order refunded successfully');
      assert.deepEqual(rows(h, `SELECT total_amount AS note FROM credit_notes WHERE original_order_id = '${id}'`), [{ note: 161.1 }]);
      assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
      await context.close();
    });
  }
});
