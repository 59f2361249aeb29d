// The loyalty screens against the real program: the settings tab, the points redemption panel
// at the till, the points history sheet, and the one reconciliation the billing screen asks for.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, fromMoreMenu, fromUserMenu, launchBrowser, mainDatabase, runSql, seenToast, settled, settledWithin, sqliteTool, startBrowserHost } from './harness.mjs';

const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 768 },
];

let chromium;
const hosts = [];

const querySql = (dataDir, sql) => JSON.parse(sqliteTool(mainDatabase(dataDir), sql, { json: true }) || '[]');

async function host() {
  const h = await startBrowserHost({ env: DEMO_ENV });
  hosts.push(h);
  runSql(h.dataDir, 'UPDATE settings SET setup_completed = 1, loyalty_enabled = 1 WHERE id = 1');
  return h;
}

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  if (browserHostAvailable()) chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop();
});

/** Signs the owner in by PIN onto the billing screen; every command the page calls is kept in window.__calls. */
async function signIn(h, size = SIZES[0]) {
  const context = await chromium.browser.newContext({ viewport: size });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript(() => {
    window.__calls = [];
    const define = Object.defineProperty;
    Object.defineProperty = function (target, key, descriptor) {
      if (target === window && key === '__TAVOLYN_BRIDGE__' && descriptor?.value) {
        const bridge = descriptor.value;
        descriptor = {
          ...descriptor,
          value: Object.freeze({
            ...bridge,
            invoke: (cmd, args) => {
              const call = { cmd, args: JSON.parse(JSON.stringify(args ?? {})), answered: false };
              window.__calls.push(call);
              return bridge.invoke(cmd, args).finally(() => (call.answered = true));
            },
          }),
        };
      }
      return define.call(this, target, key, descriptor);
    };
  });
  await page.goto(`${h.base}/`);
  // The session lives in the host's store: a second page of the same host is signed in already.
  await page.getByTestId('login-screen').or(page.getByTestId('billing-screen')).first().waitFor();
  if (await page.getByTestId('login-screen').isVisible()) {
    await page.getByLabel('Select User', { exact: true }).click();
    await page.getByRole('option', { name: 'Owner', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill(PINS.owner);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  }
  await page.getByTestId('billing-screen').waitFor();
  await page.getByTestId('menu-tile').first().waitFor();
  return { context, page, errors };
}

const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });
const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const money = (text) => Number(text.replace(/[^0-9.-]/g, ''));

function customer(h, id, points, name = 'Asha Rao') {
  runSql(
    h.dataDir,
    `INSERT INTO customers (id, phone, name, loyalty_points, loyalty_tier, lifetime_spent) VALUES ('${id}', '98${Math.floor(10000000 + Math.random() * 89999999)}', '${name}', ${points}, 'Silver', 2500)`,
  );
}

/** Two takeaway lines in the cart, and the cart's customer as a reload brings it back. */
async function cartFor(page, customerId, name) {
  await page.getByRole('tab', { name: 'Takeaway' }).click();
  for (let i = 0; i < 2; i += 1) {
    await page.getByTestId('menu-tile').filter({ hasText: 'Paneer Tikka' }).click();
    const dialog = page.getByRole('dialog', { name: 'Paneer Tikka' });
    await dialog.getByRole('button', { name: /Add to Cart/ }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  await page.evaluate(
    ([id, who]) => {
      const saved = JSON.parse(localStorage.getItem('pos-cart-storage'));
      saved.state.customerId = id;
      saved.state.customerName = who;
      localStorage.setItem('pos-cart-storage', JSON.stringify(saved));
    },
    [customerId, name],
  );
  await page.reload();
  await page.getByTestId('cart-line').first().waitFor();
}

describe('loyalty screens', () => {
  it('shows the Loyalty tab with its texts and tiers, refuses bad rates and saves good ones', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET loyalty_enabled = 0, points_expiry_months = 9 WHERE id = 1');
    for (const size of SIZES) {
      const { context, page, errors } = await signIn(h, size);
      await fromUserMenu(page, 'Settings');
      const dialog = page.getByTestId('settings-dialog');
      await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Loyalty', exact: true }).click();
      const pane = dialog.getByRole('region', { name: 'Loyalty Program' });
      await pane.getByRole('heading', { name: 'Loyalty Program' }).waitFor();
      for (const text of [
        'Configure loyalty points earning and redemption.',
        'Allow customers to earn and redeem points',
        'How many points per rupee spent',
        'Discount value per point redeemed',
        'Maximum % of order payable with points',
        'Inactivity period before points expire',
        'Tiers auto-upgrade based on lifetime spend. Higher tiers earn more points per purchase.',
      ]) {
        await pane.getByText(text, { exact: true }).waitFor();
      }
      const rows = await pane.getByRole('table', { name: 'Loyalty Tiers' }).getByRole('row').allInnerTexts();
      assert.deepEqual(
        rows.slice(1).map((r) => r.split(/\s+/)[0] + ' ' + r.trim().split(/\s+/).pop()),
        ['Bronze 1x', 'Silver 1.25x', 'Gold 1.5x', 'Platinum 2x'],
      );
      // A stored period outside the choices shows as no choice.
      await pane.getByLabel('Points Expiry').getByText('Choose period').waitFor();
      assert.equal(await pane.getByRole('button', { name: 'Save Changes' }).isDisabled(), true);
      await shot(page, `loyalty-settings-${size.width}x${size.height}`);
      assert.deepEqual(errors, []);
      await context.close();
    }

    const { context, page } = await signIn(h);
    await fromUserMenu(page, 'Settings');
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Loyalty', exact: true }).click();
    const pane = dialog.getByRole('region', { name: 'Loyalty Program' });
    await pane.getByLabel('Points Expiry').click();
    const choices = await page.getByRole('option').allInnerTexts();
    assert.deepEqual(choices, ['6 months', '12 months', '18 months', '24 months', '36 months']);
    await page.keyboard.press('Escape');
    await pane.getByLabel('Earning Rate').fill('10.5');
    await pane.getByRole('button', { name: 'Save Changes' }).click();
    await seenToast(page, 'Earning rate must be between 0.01 and 10');
    assert.deepEqual(await calls(page, 'update_loyalty_settings'), []);
    // Unchanged, the stored period of 9 months is saved again as it is.
    await pane.getByLabel('Earning Rate').fill('10');
    await pane.getByRole('switch', { name: 'Enable Loyalty Program' }).click();
    await pane.getByRole('button', { name: 'Save Changes' }).click();
    await seenToast(page, 'Loyalty settings saved');
    assert.deepEqual((await calls(page, 'update_loyalty_settings')).map((c) => c.input), [
      { loyaltyEnabled: true, pointsPerRupee: 10, redemptionRate: 0.1, maxRedemptionPercent: 50, pointsExpiryMonths: 9 },
    ]);
    assert.deepEqual(querySql(h.dataDir, 'SELECT loyalty_enabled, points_per_rupee, points_expiry_months FROM settings'), [
      { loyalty_enabled: 1, points_per_rupee: 10.0, points_expiry_months: 9 },
    ]);
    assert.equal(await pane.getByRole('button', { name: 'Save Changes' }).isDisabled(), true);
    await context.close();
  });

  it('redeems points in steps of 10 up to the maximum, and hides the panel for 7 points', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    customer(h, 'cust_rich', 730);
    customer(h, 'cust_poor', 7, 'Ravi Kumar');
    for (const size of SIZES) {
      const { context, page, errors } = await signIn(h, size);
      await cartFor(page, 'cust_rich', 'Asha Rao');
      const panel = page.getByRole('group', { name: 'Redeem Points' });
      await panel.getByText('730 pts available').waitFor();
      await panel.getByText('Max 50% of order total can be redeemed').waitFor();
      const total = money(await page.getByTestId('cart-total').textContent());
      assert.ok(total >= 146, `a total of ${total} allows all 730 points`);
      assert.equal(await panel.getByRole('button', { name: 'Fewer points' }).isDisabled(), true);
      await panel.getByRole('button', { name: 'Max (730)' }).click();
      await panel.getByText('Saving ₹73.00').waitFor();
      assert.equal(await panel.getByTestId('redeem-points').textContent(), '730');
      assert.equal(await panel.getByRole('button', { name: 'More points' }).isDisabled(), true);
      assert.equal(await page.getByTestId('cart-points-redeemed').textContent(), '-₹73.00');
      assert.equal(money(await page.getByTestId('cart-total').textContent()), Math.round((total - 73) * 100) / 100);
      // Applying points leaves the maximum where it was.
      await panel.getByRole('button', { name: 'Fewer points' }).click();
      await panel.getByText('Saving ₹72.00').waitFor();
      await panel.getByRole('button', { name: 'Max (730)' }).waitFor();
      await panel.getByRole('button', { name: 'More points' }).click();
      await panel.getByText('Saving ₹73.00').waitFor();
      await shot(page, `loyalty-redeem-${size.width}x${size.height}`);
      // The check asks with all the customer's points and the total before redemption.
      const checks = await calls(page, 'check_redemption_eligibility');
      assert.ok(checks.every((c) => c.input.customerId === 'cust_rich' && c.input.pointsToRedeem === 730 && c.input.orderGrandTotal === total));
      await panel.getByRole('button', { name: 'Clear points' }).click();
      await panel.getByText('10 pts = ₹1.00').waitFor();
      assert.equal(await page.getByTestId('cart-points-redeemed').count(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    }

    const { context, page } = await signIn(h);
    await cartFor(page, 'cust_poor', 'Ravi Kumar');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'get_customer_loyalty' && c.answered));
    await page.getByText('Subtotal').waitFor();
    await settled(page);
    assert.equal(await page.getByRole('group', { name: 'Redeem Points' }).count(), 0);
    await context.close();
  });

  it('shows the points a payment earned and congratulates on the tier it reached', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    for (const [i, size] of SIZES.entries()) {
      const id = `cust_pay${i}`;
      // 1900 spent so far: any bill of 100 or more takes the customer past Silver's 2000.
      runSql(
        h.dataDir,
        `INSERT INTO customers (id, phone, name, loyalty_points, loyalty_tier, lifetime_spent) VALUES ('${id}', '981234567${i}', 'Kiran Das', 0, 'bronze', 1900)`,
      );
      const { context, page, errors } = await signIn(h, size);
      await cartFor(page, id, 'Kiran Das');
      await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
      const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
      await step.getByTestId('selected-customer').waitFor();
      await step.getByRole('button', { name: /Continue/ }).click();
      const pay = page.getByRole('dialog', { name: /^Payment - / });
      await pay.getByTestId('payment-total').waitFor();
      const total = money(await pay.getByTestId('payment-total').textContent());
      assert.ok(total >= 100, `a bill of ${total} reaches Silver`);
      await page.keyboard.press('Enter');

      const done = page.getByRole('dialog', { name: 'Payment Complete!' });
      const earned = Math.floor(total * 0.1);
      await done.getByText(`+${earned} loyalty points earned!`, { exact: true }).waitFor();
      await done.getByText('Upgraded to Silver! (1.25x points)', { exact: true }).waitFor();
      const toast = page.locator('[data-sonner-toast]').filter({ hasText: 'Congratulations! Upgraded to Silver tier!' });
      await toast.getByText('Enjoy 1.25x points on all orders! (was bronze)').waitFor();
      await settledWithin(toast);
      await shot(page, `loyalty-payment-earned-${size.width}x${size.height}`);
      assert.deepEqual(querySql(h.dataDir, `SELECT loyalty_points, loyalty_tier FROM customers WHERE id = '${id}'`), [
        { loyalty_points: earned, loyalty_tier: 'Silver' },
      ]);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it('lists the points history with filters and loads more after exactly 50 rows', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    customer(h, 'cust_hist', 500);
    const rows = Array.from({ length: 50 }, (_, i) =>
      i === 0
        ? "('lt_r', 'cust_hist', 'redeem', -100, 500, 'ord_abcdef1234567', 'Redeemed 100 points on order', datetime('now', '-2 hours'))"
        : `('lt_${i}', 'cust_hist', 'earn', 12, 600, NULL, 'Earned 12 points (Silver tier, 1.25x multiplier)', datetime('now', '-${i + 2} days'))`,
    );
    runSql(h.dataDir, `INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, description, created_at) VALUES ${rows.join(',')}`);
    for (const size of SIZES) {
      const { context, page, errors } = await signIn(h, size);
      await cartFor(page, 'cust_hist', 'Meera Iyer');
      await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
      const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
      await step.getByRole('button', { name: 'History', exact: true }).click();
      const sheet = page.getByRole('dialog', { name: /Loyalty Points History/ });
      await sheet.getByText('Meera Iyer').waitFor();
      const cards = sheet.getByRole('article');
      await cards.first().waitFor();
      assert.equal(await cards.count(), 50);
      const first = cards.first();
      for (const text of ['Redeemed', '-100', 'Redeemed 100 points on order', 'Order #abcdef12', '2 hours ago', 'Balance after 500 pts']) {
        await first.getByText(text, { exact: true }).waitFor();
      }
      await cards.nth(1).getByText('+12', { exact: true }).waitFor();
      await sheet.getByRole('button', { name: 'Load More' }).waitFor();
      // The sheet slides in: the picture and the bounds are taken once it has come to rest.
      await settledWithin(sheet);
      const box = await sheet.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= size.width + 1, `the sheet lies within the window: ${JSON.stringify(box)}`);
      await first.getByText('-100', { exact: true }).click({ trial: true });
      await shot(page, `loyalty-history-${size.width}x${size.height}`);
      await sheet.getByRole('button', { name: 'Load More' }).click();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'get_loyalty_transactions' && c.args.limit === 100));
      await sheet.getByRole('button', { name: 'Load More' }).waitFor({ state: 'detached' });
      assert.equal(await cards.count(), 50);

      await sheet.getByLabel('Filter by type').click();
      await page.getByRole('option', { name: 'Points Expired', exact: true }).click();
      await sheet.getByText('No transactions found').waitFor();
      await sheet.getByText('Try changing the filter to see more').waitFor();
      await sheet.getByLabel('Filter by type').click();
      await page.getByRole('option', { name: 'Points Redeemed', exact: true }).click();
      await sheet.getByText('Redeemed 100 points on order').waitFor();
      assert.equal(await cards.count(), 1);
      assert.deepEqual(
        (await calls(page, 'get_loyalty_transactions')).map((c) => c.limit),
        [50, 100],
      );
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it('shows the points a customer owes at the till, where she can redeem none', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    // Two tills apart each redeemed her last 52 points: her ledger, and so her figure, sums to -2.
    customer(h, 'cust_owes', -2, 'Farah Khan');
    runSql(
      h.dataDir,
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, description) VALUES ('lt_o1', 'cust_owes', 'earn', 102, 102, 'Earned'), ('lt_o2', 'cust_owes', 'redeem', -52, 50, 'Redeemed'), ('lt_o3', 'cust_owes', 'redeem', -52, 0, 'Redeemed')",
    );
    for (const size of SIZES) {
      const { context, page, errors } = await signIn(h, size);
      await cartFor(page, 'cust_owes', 'Farah Khan');
      await page.getByRole('button', { name: /Pay & Send to Kitchen/ }).click();
      const step = page.getByRole('dialog', { name: 'Add Customer (Optional)' });
      await step.getByTestId('selected-customer').getByText('Farah Khan').waitFor();
      const owes = step.getByRole('status').filter({ hasText: 'Owes 2 points' });
      await owes.waitFor();
      assert.equal(await step.getByRole('group', { name: 'Redeem Points' }).count(), 0);
      await settledWithin(step);
      const box = await owes.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= size.height, `the note lies within the window: ${JSON.stringify(box)}`);
      await shot(page, `loyalty-points-owed-${size.width}x${size.height}`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it("shows the points a customer owes on her details sheet, as the till does", async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    // A refund took back the 50 points a bill earned after she had spent 30 of them elsewhere.
    customer(h, 'cust_owes_sheet', -30, 'Kavya Menon');
    runSql(
      h.dataDir,
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, description) VALUES ('lt_s1', 'cust_owes_sheet', 'earn', 50, 50, 'Earned'), ('lt_s2', 'cust_owes_sheet', 'redeem', -30, 20, 'Redeemed'), ('lt_s3', 'cust_owes_sheet', 'reversal', -50, -30, 'Reversed 50 points: Full order cancellation')",
    );
    for (const size of SIZES) {
      const { context, page, errors } = await signIn(h, size);
      await fromMoreMenu(page, 'Customers');
      await page.getByTestId('customers-page').waitFor();
      await page.getByPlaceholder('Search by name or phone...').fill('Kavya');
      await page.getByTestId('customer-row').filter({ hasText: 'Kavya Menon' }).getByRole('button', { name: 'View details' }).click();
      const details = page.getByRole('dialog').filter({ hasText: 'Customer Details' });
      const tile = details.getByText('Loyalty Points', { exact: true }).locator('..');
      const owes = tile.getByRole('status').filter({ hasText: 'Owes 30 points' });
      await owes.waitFor();
      assert.doesNotMatch(await tile.innerText(), /-30/);
      await settledWithin(details);
      const box = await owes.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height, `the note lies within the window: ${JSON.stringify(box)}`);
      // The note stands beside the tile's History button, not in its place.
      await tile.getByRole('button', { name: 'History', exact: true }).waitFor();
      await shot(page, `customer-details-points-owed-${size.width}x${size.height}`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  it('asks once for the reconciliation when the billing screen opens', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    customer(h, 'cust_recon', 80);
    // A cancelled order that earned 50 and redeemed 100 (worth 10.00) whose points never moved.
    runSql(
      h.dataDir,
      "INSERT INTO orders (id, order_number, order_type, status, customer_id, loyalty_points_earned, loyalty_points_redeemed, loyalty_redemption_amount) VALUES ('ord_recon', 'X-1', 'takeaway', 'cancelled', 'cust_recon', 50, 100, 10)",
    );
    runSql(
      h.dataDir,
      "INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id) VALUES ('lt_recon_r', 'cust_recon', 'redeem', -100, 30, 'ord_recon'), ('lt_recon_e', 'cust_recon', 'earn', 50, 80, 'ord_recon')",
    );
    const { context, page } = await signIn(h);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'reconcile_loyalty_reversals' && c.answered));
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await settled(page);
    assert.equal((await calls(page, 'reconcile_loyalty_reversals')).length, 1);
    assert.deepEqual(querySql(h.dataDir, "SELECT loyalty_points FROM customers WHERE id = 'cust_recon'"), [{ loyalty_points: 130 }]);
    await context.close();
  });
});
