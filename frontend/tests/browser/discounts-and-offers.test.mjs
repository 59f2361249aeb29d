// Discounts, coupons and offers against the real program: the bill and line dialogs with
// their manager-PIN steps, the coupon dialog, the available-offers sheet, and the Offers tab
// of the settings dialog with its wizard, checked against what the back end stored.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addPlain, assertInsideWindow, chromium, eventually, host, invokeAs, money, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromUserMenu } from './harness.mjs';

const MANAGER_PIN = '24680'; // five digits: the approval steps take 4 to 6

// A takeaway order of 5960 + 40 (a subtotal of 6000), held and recalled so that its lines
// are on the order and in the cart.
async function recalledOrder(page, h) {
  runSql(h.dataDir, "UPDATE menu_items SET price = 5960 WHERE id = 'item-4'");
  await page.reload();
  await page.getByTestId('menu-tile').first().waitFor();
  await page.getByRole('tab', { name: 'Takeaway' }).click();
  await addPlain(page, 'Dal Makhani');
  await addPlain(page, 'Masala Chai');
  await page.keyboard.press('F3');
  await page.getByText('No items in cart').waitFor();
  const [{ id, order_number: number }] = JSON.parse(querySql(h.dataDir, "SELECT id, order_number FROM orders WHERE status = 'held'"));
  await page.keyboard.press('F4');
  const panel = page.getByRole('dialog', { name: 'Held Orders' });
  await panel.getByText(number).click();
  await panel.waitFor({ state: 'detached' });
  await page.getByTestId('cart-line').filter({ hasText: 'Masala Chai' }).waitFor();
  return id;
}

describe('discount and coupon dialogs', () => {
  it('asks for the PIN above the threshold, bounds the bill by the maximum, comps a line and applies a coupon', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    assert.equal(await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN }), true);
    const orderId = await recalledOrder(page, h);
    const cart = page.getByTestId('cart-panel');

    // Bill discount: 8 % (480) needs no PIN, 10 % (600) does, 60 % is beyond the maximum of 50.
    await cart.getByRole('button', { name: 'Discount', exact: true }).click();
    const bill = page.getByRole('dialog', { name: 'Apply Discount' });
    await bill.getByText('Subtotal: ₹6,000.00').waitFor();
    await bill.getByText('Max: 50%').waitFor();
    const value = bill.getByLabel('Percentage', { exact: true });
    await value.fill('8');
    await bill.getByText('New Total').waitFor();
    assert.equal(await bill.getByText('Manager PIN required').count(), 0);
    assert.equal(await bill.getByRole('button', { name: 'Apply', exact: true }).isEnabled(), true);
    await value.fill('60');
    assert.equal(await bill.getByRole('button', { name: 'Continue', exact: true }).isDisabled(), true);
    await bill.getByRole('button', { name: '10%', exact: true }).click();
    await bill.getByText('Manager PIN required').waitFor();
    await shot(page, 'bill-discount-1280x800');
    await bill.getByRole('button', { name: 'Continue', exact: true }).click();
    await bill.getByText('Manager Approval').waitFor();
    await bill.getByText('Discount of ₹600.00 requires PIN').waitFor();
    await bill.getByText("The restaurant's manager PIN, set in Settings → Security: not a sign-in PIN").waitFor();
    for (const [width, height] of [[1280, 800], [1024, 768]]) {
      await page.setViewportSize({ width, height });
      await shot(page, `bill-discount-pin-${width}x${height}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    const confirm = bill.getByRole('button', { name: 'Confirm', exact: true });
    await bill.getByLabel('Manager PIN').fill('135');
    assert.equal(await confirm.isDisabled(), true, 'three digits are not a PIN');
    await bill.getByLabel('Manager PIN').fill('13579');
    await confirm.click();
    await bill.getByText('Invalid manager PIN').waitFor();
    assert.equal(await bill.getByLabel('Manager PIN').inputValue(), '', 'a PIN error clears the field');
    await bill.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await confirm.click();
    await bill.waitFor({ state: 'detached' });
    await eventually(() =>
      assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT discount_type, discount_amount, approved_by_pin FROM discount_logs")), [
        { discount_type: 'bill_percentage', discount_amount: 600, approved_by_pin: 1 },
      ]),
    );
    await cart.getByTestId('cart-totals').getByText('Discount', { exact: true }).waitFor();

    // Comp always passes the PIN step, whatever the amount.
    const chai = cart.getByTestId('cart-line').filter({ hasText: 'Masala Chai' });
    await chai.getByRole('button', { name: 'Item options' }).click();
    await page.getByRole('menuitem', { name: 'Comp Item' }).click();
    const item = page.getByRole('dialog', { name: 'Item Discount' });
    await item.getByText('Comp will remove 100% of item cost. Requires manager approval.').waitFor();
    await item.getByLabel('Comp Reason').fill('Spilled');
    await item.getByText('Manager approval required').waitFor();
    await item.getByRole('button', { name: 'Continue', exact: true }).click();
    await item.getByText('Comp of ₹40.00 requires PIN').waitFor();
    await shot(page, 'item-comp-pin-1280x800');
    await item.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await item.getByRole('button', { name: 'Confirm', exact: true }).click();
    await item.waitFor({ state: 'detached' });
    await chai.getByText('Complimentary').waitFor();
    assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT is_comp, comp_reason, total_price FROM order_items WHERE item_id = 'item-7'")), [
      { is_comp: 1, comp_reason: 'Spilled', total_price: 0 },
    ]);

    // Coupon: typed in lower case, shown and sent in upper case.
    runSql(h.dataDir, "INSERT INTO coupons (id, code, description, discount_type, discount_value, per_customer_limit, valid_from) VALUES ('cp-1', 'WELCOME10', 'Welcome offer', 'percentage', 10, 0, '2020-01-01')");
    await cart.getByRole('button', { name: 'Coupon', exact: true }).click();
    const coupon = page.getByRole('dialog', { name: 'Apply Coupon' });
    await coupon.getByText('Enter a coupon code and click "Check" to validate').waitFor();
    await coupon.getByLabel('Coupon Code').fill('welcome10');
    assert.equal(await coupon.getByLabel('Coupon Code').inputValue(), 'WELCOME10');
    await coupon.getByRole('button', { name: 'Check', exact: true }).click();
    await coupon.getByText('Valid Coupon!').waitFor();
    await coupon.getByText('Welcome offer').waitFor();
    await coupon.getByText('10% off').waitFor();
    assert.equal(money(await coupon.getByText('You save').locator('..').textContent()), 596);
    await shot(page, 'coupon-1280x800');
    await coupon.getByRole('button', { name: 'Apply Coupon', exact: true }).click();
    await coupon.waitFor({ state: 'detached' });
    await eventually(() => assert.deepEqual(JSON.parse(querySql(h.dataDir, `SELECT coupon_code, discount_type FROM orders WHERE id = '${orderId}'`)), [{ coupon_code: 'WELCOME10', discount_type: 'coupon' }]));
    await cart.getByRole('button', { name: 'Coupon', exact: true }).click();
    await coupon.getByText('Applied Coupon').waitFor();
    await coupon.getByRole('button', { name: 'Remove Coupon' }).waitFor();
    await coupon.getByRole('button', { name: 'Close', exact: true }).first().waitFor();

    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'coupon-applied-1024x768');
    await coupon.getByRole('button', { name: 'Close', exact: true }).first().click();
    await assertInsideWindow(page);
    // The one refused call is the wrong PIN, which the host answers with 400.
    assert.equal(errors.length, 1, errors.join('\n'));
    assert.match(String(errors[0]), /^Failed to load resource: the server responded with a status of 400 \(Bad Request\) \(\S+\/__host\/invoke\/apply_bill_discount\)$/);
    await context.close();
  });

  it('lists the offers that fit the cart with the best one first', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h, { width: 1024, height: 768 });
    for (const [name, value] of [['Small saving', 20], ['Big saving', 60]]) {
      await invokeAs(page, 'create_offer', {
        input: { name, offerType: 'volume', validFrom: '2020-01-01', rules: [{ ruleType: 'spend_amount', minAmount: 0 }], rewards: [{ rewardType: 'discount_order', discountType: 'fixed', discountValue: value }] },
      });
    }
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await addPlain(page, 'Masala Chai');
    await addPlain(page, 'Mango Lassi');
    await page.getByTestId('cart-panel').getByRole('button', { name: 'Offers', exact: true }).click();
    const sheet = page.getByTestId('available-offers');
    await sheet.getByRole('heading', { name: 'Best Offer' }).waitFor();
    const rows = sheet.getByTestId('available-offer');
    await rows.first().getByText('Big saving').waitFor();
    await sheet.getByRole('heading', { name: 'Other Offers' }).waitFor();
    await rows.nth(1).getByText('Small saving').waitFor();
    await sheet.getByText('Only one offer can be applied at a time. The best offer is recommended.').waitFor();
    await shot(page, 'available-offers-1024x768');
    await rows.first().getByRole('button', { name: 'Apply' }).click();
    await sheet.waitFor({ state: 'detached' });
    await page.getByTestId('cart-panel').getByText('Offer Discount').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the Offers tab', () => {
  it('creates offers with the wizard, switches one off and deletes one after confirmation', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await fromUserMenu(page, 'Settings');
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Offers', exact: true }).click();
    await dialog.getByText('No offers created yet. Create your first offer to start attracting customers.').waitFor();

    // BOGO, one bought and one free: a rule of 2 and a reward of 1.
    await dialog.getByRole('button', { name: 'Create Your First Offer' }).click();
    const wizard = page.getByTestId('create-offer-wizard');
    await wizard.getByRole('heading', { name: 'Select Offer Type' }).waitFor();
    const next = wizard.getByRole('button', { name: 'Next' });
    assert.equal(await next.isDisabled(), true);
    await wizard.getByRole('button', { name: /Buy One Get One/ }).click();
    await next.click();
    await wizard.getByRole('heading', { name: 'Offer Details' }).waitFor();
    assert.equal(await next.isDisabled(), true, 'a name is needed');
    await wizard.getByLabel('Offer Name *').fill('Tikka twin');
    await next.click();
    await wizard.getByLabel('Required Item').selectOption({ label: 'Paneer Tikka' });
    await next.click();
    await wizard.getByRole('heading', { name: 'Rewards' }).waitFor();
    await next.click();
    await wizard.getByRole('heading', { name: 'Schedule & Limits' }).waitFor();
    await wizard.getByRole('button', { name: 'Sun', exact: true }).click();
    await shot(page, 'offer-wizard-schedule-1280x800');
    await wizard.getByRole('button', { name: 'Create Offer' }).click();
    await page.getByText('Offer created successfully').waitFor();
    const stored = JSON.parse(
      querySql(h.dataDir, "SELECT o.applicable_days, r.rule_type, r.min_quantity, w.reward_type, w.quantity, w.item_id FROM offers o JOIN offer_rules r ON r.offer_id = o.id JOIN offer_rewards w ON w.offer_id = o.id"),
    );
    assert.deepEqual(stored, [{ applicable_days: '["Monday","Tuesday","Wednesday","Thursday","Friday","Saturday"]', rule_type: 'buy_item', min_quantity: 2, reward_type: 'free_item', quantity: 1, item_id: 'item-1' }]);

    // A happy-hour offer needs no rule of its own and is still created.
    await dialog.getByRole('button', { name: 'Create Offer', exact: true }).click();
    await wizard.getByRole('button', { name: /Happy Hour/ }).click();
    await next.click();
    await wizard.getByLabel('Offer Name *').fill('Evening');
    await next.click();
    await next.click();
    await wizard.getByLabel('Discount Percentage (%)').fill('15');
    await next.click();
    await wizard.getByRole('button', { name: 'Create Offer' }).click();
    await dialog.getByText('Evening').waitFor();

    await dialog.getByText('Active Offers').waitFor();
    await dialog.getByText('2 offers currently active').waitFor();
    await dialog.getByRole('switch', { name: 'Active: Evening' }).click();
    await page.getByText('Offer deactivated').waitFor();
    await dialog.getByText('Inactive Offers').waitFor();
    await dialog.getByText('1 offer not currently active').waitFor();
    await dialog.getByText('1 offer currently active').waitFor();
    await shot(page, 'offers-tab-1280x800');

    await dialog.getByRole('button', { name: 'Edit Tikka twin' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Offer' });
    await edit.getByText('Buy item (qty: 2)').waitFor();
    await edit.getByText('Free item (qty: 1)').waitFor();
    assert.equal(await edit.getByRole('button', { name: 'Sun', exact: true }).getAttribute('aria-pressed'), 'false', 'the stored days read back');
    await edit.getByRole('button', { name: 'Cancel' }).click();

    await dialog.getByRole('button', { name: 'Delete Evening' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Offer' });
    await confirm.getByText('Are you sure you want to delete "Evening"? This action cannot be undone.').waitFor();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('Offer deleted').waitFor();
    await eventually(() => assert.equal(JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM offers'))[0].n, 1));
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'offers-tab-1024x768');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
