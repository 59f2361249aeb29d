// The billing screen against the real program with its sample menu: a tap through the
// option dialog into the cart, its bill preview, holding it, and creating an order from it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, assertInsideWindow, chromium, eventually, host, money, querySql, runSql, sessionToken, settled, settledWithin, shot, signIn, tile } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast, signOut } from './harness.mjs';

async function addPaneerWithCheeseTwice(page) {
  await tile(page, 'Paneer Tikka').click();
  const dialog = page.getByRole('dialog', { name: 'Paneer Tikka' });
  await dialog.getByRole('radio', { name: /Full/ }).waitFor();
  assert.equal(await dialog.getByRole('radio', { name: /Full/ }).getAttribute('aria-checked'), 'true', 'the default variant is chosen');
  await dialog.getByRole('radio', { name: /Half/ }).getByText('-').waitFor();
  await page.keyboard.press('1');
  await page.keyboard.press('+');
  assert.equal(await dialog.getByRole('checkbox', { name: /Extra Cheese/ }).getAttribute('aria-checked'), 'true');
  assert.equal(await dialog.getByTestId('option-quantity').textContent(), '2');
  assert.equal(money(await dialog.getByTestId('option-total').textContent()), 660);
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
}

/** A line with two chips and a free note, through the option dialog's instruction section. */
async function addWithInstructions(page) {
  await tile(page, 'Dal Makhani').click();
  const dialog = page.getByRole('dialog', { name: 'Dal Makhani' });
  await dialog.getByRole('button', { name: 'Special Instructions' }).click();
  await dialog.getByRole('button', { name: 'Extra Spicy', exact: true }).click();
  await dialog.getByRole('button', { name: 'No Onion', exact: true }).click();
  await dialog.getByPlaceholder('Additional notes (e.g., birthday celebration, allergies)').fill('  birthday  ');
  // Typed into the note, "+" is text, not a quantity key.
  await dialog.getByPlaceholder('Additional notes (e.g., birthday celebration, allergies)').press('+');
  assert.equal(await dialog.getByTestId('option-quantity').textContent(), '1');
  await shot(page, 'billing-instructions-1280x800');
  await dialog.getByRole('button', { name: /Add to Cart/ }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('billing screen', () => {
  it('takes a takeaway order from tile to cart, holds it with F3, and creates an order on Pay', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await shot(page, 'billing-empty-1280x800');
    await page.getByRole('tab', { name: 'Takeaway' }).click();

    await addPaneerWithCheeseTwice(page);
    const line = page.getByTestId('cart-line');
    await line.getByText('Paneer Tikka').waitFor();
    await line.getByText('Full').waitFor();
    await line.getByText('+ Extra Cheese').waitFor();
    assert.equal(money(await line.getByTestId('cart-line-total').textContent()), 660);
    assert.equal(money(await page.getByTestId('cart-subtotal').textContent()), 660);
    const previewTotal = money(await page.getByTestId('cart-total').textContent());
    await shot(page, 'billing-cart-1280x800');

    // Hold: one held order with exactly that line, and an empty cart.
    await page.keyboard.press('F3');
    await page.getByText('No items in cart').waitFor();
    const held = JSON.parse(querySql(h.dataDir, "SELECT o.order_type, o.status, i.item_id, i.variant_id, i.quantity FROM orders o JOIN order_items i ON i.order_id = o.id WHERE o.status = 'held'"));
    assert.deepEqual(held, [{ order_type: 'takeaway', status: 'held', item_id: 'item-1', variant_id: 'var-2', quantity: 2 }]);
    const addons = JSON.parse(querySql(h.dataDir, 'SELECT addon_name FROM order_item_addons') || '[]');
    assert.deepEqual(addons.map((a) => a.addon_name), ['Extra Cheese']);
    await page.getByRole('button', { name: /Recall \(1\)/ }).waitFor();

    // Pay: the order is made as prepaid, and the back end's bill is the preview's.
    await addPaneerWithCheeseTwice(page);
    await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
    const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
    await step.getByText('Add customer phone for loyalty points and digital receipt. You can skip this step.').waitFor();
    await step.getByLabel('Customer GSTIN (Optional)').fill('22aaaaa0000a1z');
    await step.getByLabel('Customer GSTIN (Optional)').blur();
    await step.getByText('Invalid GSTIN format (expected: 15-char, e.g., 22AAAAA0000A1Z5)').waitFor();
    assert.equal(await step.getByRole('button', { name: /Continue/ }).isDisabled(), true);
    await step.getByLabel('Customer GSTIN (Optional)').fill('');
    await step.getByRole('button', { name: /Continue/ }).click();
    const created = page.getByRole('dialog', { name: /^Payment - / });
    await created.getByTestId('payment-total').waitFor();
    assert.equal(money(await created.getByTestId('payment-total').textContent()), previewTotal);
    const orders = JSON.parse(querySql(h.dataDir, "SELECT payment_mode, order_type, status, grand_total FROM orders WHERE status <> 'held'"));
    assert.deepEqual(orders, [{ payment_mode: 'prepaid', order_type: 'takeaway', status: 'active', grand_total: previewTotal }]);
    await shot(page, 'billing-order-created-1280x800');
    // Cancel before paying leaves the order open in the cart.
    await created.getByRole('button', { name: /Cancel/ }).click();
    await created.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).waitFor();

    // Notes from chips and text, edited again from the cart.
    await addWithInstructions(page);
    const dal = page.getByTestId('cart-line').filter({ hasText: 'Dal Makhani' });
    await dal.getByText('Extra Spicy, No Onion | birthday +').click();
    const edit = page.getByRole('dialog', { name: 'Edit Special Instructions' });
    assert.equal(await edit.getByRole('button', { name: 'Extra Spicy', exact: true }).getAttribute('aria-pressed'), 'true');
    await edit.getByRole('button', { name: 'Extra Spicy', exact: true }).click();
    await edit.getByRole('button', { name: 'Save' }).click();
    await dal.getByText('No Onion | birthday +').waitFor();

    assert.ok(await sessionToken(page));
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('holds a cart with its customer and brings the customer back with the recalled order', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, "INSERT INTO customers (id, phone, name) VALUES ('cust_meera', '9833344455', 'Meera Shah')");
    const { page, errors, context } = await signIn(h);
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await addPaneerWithCheeseTwice(page);

    // The customer is picked at the customer step, which is then left without paying.
    await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
    const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
    await step.getByLabel('Search customers').fill('Meera');
    await step.getByRole('button', { name: /Meera Shah/ }).click();
    await step.getByTestId('selected-customer').getByText('Meera Shah').waitFor();
    await step.getByRole('button', { name: /Cancel/ }).click();
    await step.waitFor({ state: 'detached' });

    await page.keyboard.press('F3');
    await page.getByText('No items in cart').waitFor();
    const [held] = JSON.parse(querySql(h.dataDir, "SELECT id, order_number, customer_id, payment_mode FROM orders WHERE status = 'held'"));
    // A held takeaway claims no payment mode: none was taken.
    assert.deepEqual({ customer: held.customer_id, mode: held.payment_mode }, { customer: 'cust_meera', mode: null });

    await page.keyboard.press('F4');
    const panel = page.getByRole('dialog', { name: 'Held Orders' });
    await panel.getByText(held.order_number).click();
    await panel.waitFor({ state: 'detached' });
    await page.getByTestId('cart-line').getByText('+ Extra Cheese').waitFor();

    await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).click();
    const again = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
    const customer = again.getByTestId('selected-customer');
    await customer.getByText('Meera Shah').waitFor();
    await customer.getByText('9833344455').waitFor();
    assert.equal(await again.getByLabel('Search customers').count(), 0, 'the recalled order needs no second search');
    await shot(page, 'billing-recalled-customer-1280x800');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('recalls a held order by F4 over a cart with a line, and holding it again keeps one order', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await addPaneerWithCheeseTwice(page);
    await page.keyboard.press('F3');
    await page.getByText('No items in cart').waitFor();
    const [{ id: heldId, order_number: heldNumber }] = JSON.parse(querySql(h.dataDir, "SELECT id, order_number FROM orders WHERE status = 'held'"));

    await tile(page, 'Veg Spring Roll').click();
    await page.getByRole('dialog', { name: 'Veg Spring Roll' }).getByRole('button', { name: /Add to Cart/ }).click();
    await page.getByTestId('cart-line').getByText('Veg Spring Roll').waitFor();
    await page.keyboard.press('F4');
    const panel = page.getByRole('dialog', { name: 'Held Orders' });
    await panel.getByText(heldNumber).click();
    const confirm = page.getByRole('dialog', { name: 'Replace Current Cart?' });
    await confirm.getByText('Your current cart has 1 item. Recalling this order will replace your current cart contents.').waitFor();
    await shot(page, 'billing-recall-confirm-1280x800');
    await confirm.getByRole('button', { name: 'Replace Cart' }).click();
    await panel.waitFor({ state: 'detached' });
    const line = page.getByTestId('cart-line');
    await line.getByText('+ Extra Cheese').waitFor();
    assert.equal(await line.count(), 1, 'the recalled order replaced the cart');
    assert.equal(money(await line.getByTestId('cart-line-total').textContent()), 660);
    await eventually(() => assert.deepEqual(JSON.parse(querySql(h.dataDir, `SELECT status FROM orders WHERE id = '${heldId}'`)), [{ status: 'active' }]));
    await page.getByText('Held Orders').waitFor({ state: 'detached' });

    // A new line on the recalled order, then Hold: the same order, held, with both lines once.
    await tile(page, 'Veg Spring Roll').click();
    await page.getByRole('dialog', { name: 'Veg Spring Roll' }).getByRole('button', { name: /Add to Cart/ }).click();
    await page.getByTestId('cart-line').getByText('Veg Spring Roll').waitFor();
    await page.keyboard.press('F3');
    await page.getByText('No items in cart').waitFor();
    const orders = JSON.parse(querySql(h.dataDir, 'SELECT o.id, o.status, COUNT(i.id) AS lines FROM orders o LEFT JOIN order_items i ON i.order_id = o.id GROUP BY o.id'));
    assert.deepEqual(orders, [{ id: heldId, status: 'held', lines: 2 }]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('sends a dine-in cart to the kitchen by F5: one order, one KOT, the sent lines leave the cart', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    // Tickets go straight to the printer here; the preview has its own test.
    runSql(h.dataDir, 'UPDATE settings SET print_preview_enabled = 0 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const refused = [];
    page.on('response', async (r) => r.status() === 400 && refused.push(`${r.url().split('/').pop()}: ${await r.text()}`));
    await addOnTable(page, 'T1', 'Veg Spring Roll');
    await page.getByTestId('cart-line').first().waitFor();
    await page.keyboard.press('F5');
    // The ticket's lines stay in the table's cart, sent.
    await page.getByTestId('cart-panel').getByText('1 item • KOT Sent').waitFor();
    await page.getByTestId('cart-line').filter({ hasText: 'Veg Spring Roll' }).waitFor();
    await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).waitFor();
    const kots = JSON.parse(querySql(h.dataDir, 'SELECT k.order_id, o.order_type FROM kots k JOIN orders o ON o.id = k.order_id'));
    assert.equal(kots.length, 1);
    assert.equal(kots[0].order_type, 'dine_in');
    // No printer is set up here: the ticket's print is refused and the cashier is told so, once,
    // naming the printer and what to do.
    await seenToast(page, 'KOT printer is not set up. Configure it in Settings → Printer.');
    const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'KOT printer is not set up. Configure it in Settings → Printer.' });
    assert.doesNotMatch(await notice.innerText(), /not configured/i);
    await shot(page, 'billing-kot-sent-1280x800');

    // A delivery cart cannot pass the customer step without a customer.
    await page.getByRole('button', { name: 'Pay (Complete Order)' }).waitFor();
    await page.keyboard.press('Control+Backspace');
    await page.getByText('No items in cart').waitFor();
    await page.getByRole('tab', { name: 'Delivery' }).click();
    await tile(page, 'Veg Spring Roll').click();
    await page.getByRole('dialog', { name: 'Veg Spring Roll' }).getByRole('button', { name: /Add to Cart/ }).click();
    await page.keyboard.press('F6');
    const step = page.getByRole('dialog', { name: 'Customer Details Required' });
    await step.getByText('Customer phone is required for this order type').waitFor();
    assert.equal(await step.getByRole('button', { name: /Add Customer First/ }).isDisabled(), true);
    await page.keyboard.press('Enter');
    await step.waitFor();
    await shot(page, 'billing-delivery-customer-required-1280x800');
    await page.keyboard.press('Escape');
    await step.waitFor({ state: 'detached' });
    assert.equal(JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM orders'))[0].n, 1, 'no delivery order was made');
    assert.deepEqual(refused, ['print_kot: "Printer not configured: KOT printer not configured"']);
    // The browser's own line for that refused request is the only console entry.
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    assert.equal(errors.length, 1);
    await context.close();
  });

  it('lets one of two tabs pressing Pay together make the order; the other is told', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const second = await context.newPage();
    second.on('pageerror', (e) => errors.push(e));
    await second.goto(`${h.base}/`);
    await second.getByTestId('billing-screen').waitFor();
    for (const p of [page, second]) {
      await p.getByRole('tab', { name: 'Takeaway' }).click();
      await tile(p, 'Veg Spring Roll').click();
      await p.getByRole('dialog', { name: 'Veg Spring Roll' }).getByRole('button', { name: /Add to Cart/ }).click();
      await p.getByTestId('cart-line').first().waitFor();
    }
    // The first tab's order creation is held at the program's door while the second presses Pay.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/__host/invoke/create_order', async (r) => {
      await held;
      await r.continue();
    });
    await page.keyboard.press('F6');
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).waitFor();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: /Creating Order\.\.\./ }).waitFor();
    await second.keyboard.press('F6');
    await second.getByRole('dialog', { name: 'Add Customer (Optional)' }).waitFor();
    await second.keyboard.press('Enter');
    await seenToast(second, 'Order creation in progress in another tab');
    await shot(second, 'billing-two-tabs-refused');
    release();
    await page.getByTestId('payment-total').waitFor();
    assert.equal(JSON.parse(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM orders'))[0].n, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('fits the 1024×768 window in light and dark, with touch-sized controls and the cart at once', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    // A table each: the order a window leaves open (its cart cleared) keeps its table.
    for (const [width, height, colorScheme, table] of [
      [1024, 768, 'light', 'T1'],
      [1024, 768, 'dark', 'T2'],
      [1280, 800, 'dark', 'T3'],
    ]) {
      const { page, errors, context } = await signIn(h, { width, height, colorScheme });
      await addOnTable(page, table, 'Veg Spring Roll');
      await page.getByTestId('cart-line').getByText('Veg Spring Roll').waitFor();
      await assertInsideWindow(page);
      const small = await page.evaluate(() =>
        [...document.querySelectorAll('[data-testid="billing-screen"] button')]
          .filter((b) => b.offsetHeight > 0 && b.offsetHeight < 44)
          .map((b) => b.textContent || b.getAttribute('aria-label')),
      );
      assert.deepEqual(small, [], 'buttons under 44 px');
      await shot(page, `billing-${width}x${height}-${colorScheme}`);
      await tile(page, 'Paneer Tikka').click();
      await page.getByRole('dialog', { name: 'Paneer Tikka' }).getByRole('radio', { name: /Full/ }).waitFor();
      await shot(page, `billing-options-${width}x${height}-${colorScheme}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      // The payment dialog's main button is reachable in this window too.
      await page.keyboard.press('F6');
      await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).waitFor();
      await page.keyboard.press('Enter');
      const pay = page.getByRole('dialog', { name: /^Payment - / });
      await pay.getByTestId('payment-total').waitFor();
      // Measured once the dialog has finished zooming in: mid-animation it is drawn smaller.
      await settledWithin(pay);
      const box = await pay.getByRole('button', { name: /Add Payment/ }).boundingBox();
      assert.ok(box && box.y + box.height <= height && box.height >= 44, `Add Payment at ${JSON.stringify(box)}`);
      await shot(page, `billing-payment-${width}x${height}-${colorScheme}`);
      await page.keyboard.press('Escape');
      await pay.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Clear', exact: true }).click();
      assert.deepEqual(errors, []);
      // The session lives in the program, not in the browser: sign out for the next window.
      await signOut(page);
      await page.getByTestId('login-screen').waitFor();
      await context.close();
    }
  });

  it('opens every built screen from the top bar by touch: the More menu and the user menu', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    for (const [width, height] of [
      [1280, 800],
      [1024, 768],
    ]) {
      const { page, errors, context } = await signIn(h, { width, height });
      const bar = page.getByTestId('pos-top-bar');
      await bar.getByText('Restaurant POS').or(bar.getByText('My Restaurant')).first().waitFor();
      for (const name of ['KOTs', 'Aggregator', 'Pickup', 'COD', 'More']) await bar.getByRole('button', { name, exact: true }).waitFor();
      await bar.getByRole('button', { name: 'More', exact: true }).click();
      assert.deepEqual(await page.getByRole('menuitem').allTextContents(), [
        'Kitchen DisplayAlt+K',
        'Customers',
        'Credit / Khata',
        'DashboardF7',
        'Cash In/Out',
        'Day End',
        'Inventory',
        'Menu Management',
        'Order HistoryF8',
        'Refunds',
        'ReportsF9',
        'Aggregator Recon',
        'Audit Logs',
      ]);
      await shot(page, `top-bar-more-${width}x${height}`);
      await page.getByRole('menuitem', { name: /^Kitchen Display/ }).click();
      await page.getByText('No active KOTs').waitFor();
      await page.getByRole('button', { name: 'Billing' }).click();
      await fromMoreMenu(page, 'Dashboard');
      await page.waitForURL(/\/dashboard$/);
      await page.getByRole('heading', { name: 'Dashboard', level: 1 }).waitFor();
      await page.goBack();
      await page.getByTestId('billing-screen').waitFor();

      await page.getByRole('button', { name: 'User menu' }).click();
      assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['My Account', 'Lock ScreenCtrl+L', 'Switch UserCtrl+U', 'Settings', 'Logout']);
      await shot(page, `top-bar-user-menu-${width}x${height}`);
      await page.getByRole('menuitem', { name: 'Logout' }).click();
      const ask = page.getByRole('dialog', { name: 'Confirm Logout' });
      await ask.getByText('Are you sure you want to logout?').waitFor();
      await ask.getByRole('button', { name: 'Cancel' }).click();
      await page.getByTestId('billing-screen').waitFor();
      await assertInsideWindow(page);
      assert.deepEqual(errors, []);
      await signOut(page);
      await page.getByTestId('login-screen').waitFor();
      await context.close();
    }
  });

  it('opens the tapped tile while a closing sheet slides away, at any moment of its slide', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page } = await signIn(h);
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    // The tap goes where a finger would, the moment the sheet starts to go: nothing waits for
    // the sheet to leave, as a cashier's hand does not.
    for (const [entry, testId] of [['Menu Management', 'menu-management'], ['Inventory', 'inventory-management']]) {
      await fromMoreMenu(page, entry);
      const close = page.getByTestId(testId).getByRole('button', { name: 'Close', exact: true });
      await settled(page);
      const box = await tile(page, 'Dal Makhani').boundingBox();
      await close.click();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      const dialog = page.getByRole('dialog', { name: 'Dal Makhani' });
      await dialog.getByRole('button', { name: /Add to Cart/ }).waitFor();
      await dialog.getByRole('button', { name: /Add to Cart/ }).click();
      await dialog.waitFor({ state: 'detached' });
    }
    await page.getByTestId('cart-panel').getByText('Dal Makhani').waitFor();
  });

  it('shows no charge on an empty cart, and keeps the change due in view once a cash bill is paid', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET packaging_charge = 20, apply_packaging_charge_takeaway = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h, { width: 1024, height: 768 });
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    const totals = page.getByTestId('cart-totals');
    await page.getByText('No items in cart').waitFor();
    assert.equal(await totals.getByText('Packaging').count(), 0, 'no packaging without lines');
    assert.equal(money(await page.getByTestId('cart-total').textContent()), 0);

    await tile(page, 'Dal Makhani').click();
    await page.getByRole('dialog', { name: 'Dal Makhani' }).getByRole('button', { name: /Add to Cart/ }).click();
    await totals.getByText('Packaging').waitFor();
    const total = money(await page.getByTestId('cart-total').textContent());
    await page.keyboard.press('F6');
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const pay = page.getByRole('dialog', { name: /^Payment - / });
    await pay.getByLabel('Received Amount').fill('500');
    await pay.getByRole('button', { name: /Add Payment/ }).click();
    const done = page.getByRole('dialog', { name: 'Payment Complete!' });
    const change = done.getByTestId('payment-change-due');
    await change.waitFor();
    assert.match(await change.textContent(), /^Change Due /);
    assert.equal(money((await change.textContent()).replace('Change Due', '')), Math.round((500 - total) * 100) / 100);
    await shot(page, 'payment-complete-change-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await shot(page, 'payment-complete-change-1280x800');
    await done.getByRole('button', { name: /Skip Print/ }).click();
    await page.getByText('No items in cart').waitFor();
    // The paid takeaway's KOT is printed at once, which this host without printers refuses.
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    await context.close();
  });

  // The notice of a failed ticket print stays while the cashier goes to the history: at the smallest window it
  // stands left of the sheet, never over its search box or first row.
  it('keeps the failed KOT print notice clear of the order history at 1024x768', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET print_preview_enabled = 0 WHERE id = 1');
    const { page, context } = await signIn(h, { width: 1024, height: 768 });
    await addOnTable(page, 'T1', 'Veg Spring Roll');
    await page.getByTestId('cart-line').first().waitFor();
    await page.keyboard.press('F5');
    const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'KOT printer is not set up. Configure it in Settings → Printer.' });
    await notice.getByRole('button', { name: 'Retry' }).waitFor();
    // Pointed at, it stays (a notice under the pointer waits), however slow the machine is.
    await notice.hover();
    await page.keyboard.press('F8');
    const panel = page.getByRole('dialog', { name: 'Order History' });
    const search = panel.getByLabel('Search orders');
    await search.waitFor();
    await settledWithin(panel);
    const [box, sheet, toast] = [await search.boundingBox(), await panel.boundingBox(), await notice.boundingBox()];
    assert.ok(box && sheet && toast, 'all are on the screen');
    // Clear of the whole sheet: its search box, its tabs and the rows under them.
    assert.ok(toast.x + toast.width <= sheet.x, `the notice ${JSON.stringify(toast)} is clear of the sheet ${JSON.stringify(sheet)}`);
    // What a tap on the search box reaches is the box itself.
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.getAttribute('aria-label'), [box.x + box.width / 2, box.y + box.height / 2]);
    assert.equal(hit, 'Search orders');
    await notice.getByRole('button', { name: 'Retry' }).waitFor();
    await shot(page, 'history-with-kot-notice-1024x768');
    await search.fill('T1');
    await context.close();
  });
});
