// The delivery platforms' orders at the till against the real program: today's received orders
// counted on the top bar and opened with Alt+A, one accepted with a typed preparation time and
// one refused with a reason, an order recorded off a platform's tablet (Ctrl+N) and linked once
// the till has made it, and a platform's settings saved from the settings dialog.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addPlain, chromium, eventually, host, invokeAs, querySql as queryText, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromUserMenu, seenToast } from './harness.mjs';

const querySql = (dataDir, sql) => JSON.parse(queryText(dataDir, sql) || '[]');
const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 768 },
];

/** Two platform orders received today, each with its POS order. */
function seedReceived(h, businessDate, tag) {
  runSql(
    h.dataDir,
    `INSERT INTO orders (id, order_number, order_type, status, source, grand_total, business_date, created_at) VALUES
       ('${tag}-o1', '${tag}-1', 'delivery', 'active', 'zomato', 540, '${businessDate}', datetime('now')),
       ('${tag}-o2', '${tag}-2', 'delivery', 'active', 'swiggy', 320, '${businessDate}', datetime('now'));
     INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, platform_order_number, status, customer_name, customer_phone,
                                    delivery_address, created_at, updated_at, business_date) VALUES
       ('${tag}-a1', '${tag}-o1', 'zomato', 'ZMT-${tag}-77120', 'Z-4411', 'received', 'Asha Rao', '9876543210', '5 Park St',
        strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 minutes'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-3 minutes'), '${businessDate}'),
       ('${tag}-a2', '${tag}-o2', 'swiggy', 'SWG-${tag}-99001', NULL, 'received', 'Ravi K', '9123456780', NULL,
        strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 minutes'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-1 minutes'), '${businessDate}');`,
  );
}

async function choose(page, scope, label, option) {
  await scope.getByRole('combobox', { name: label }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

describe('platform orders at the till', () => {
  for (const viewport of SIZES) {
    it(`accepts and refuses today's received orders at ${viewport.width}x${viewport.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      const { page, errors, context } = await signIn(h, viewport);
      const tag = `ag${viewport.width}`;
      seedReceived(h, await invokeAs(page, 'get_current_business_date'), tag);

      // The top bar counts them once its list has polled.
      const bar = page.getByTestId('pos-top-bar');
      await eventually(async () => assert.equal(await bar.getByTestId('aggregator-count').innerText(), '2'));
      await page.keyboard.press('Alt+a');
      const panel = page.getByRole('dialog', { name: 'Aggregator Orders' });
      const cards = panel.getByTestId('aggregator-order-card');
      await eventually(async () => assert.equal(await cards.count(), 2));
      // Newest first; the Swiggy order without a number goes by its id's head.
      await cards.nth(0).getByText(`#${`SWG-${tag}-99001`.slice(0, 8)}`, { exact: true }).waitFor();
      const zomato = panel.getByRole('listitem', { name: 'Zomato #Z-4411' });
      await zomato.getByText('Asha Rao').waitFor();
      await zomato.getByText('Received').waitFor();
      await shot(page, `aggregator-panel-${viewport.width}`);

      // Accept with a typed 25 minutes.
      await zomato.getByRole('button', { name: 'Accept' }).click();
      const accept = page.getByRole('dialog', { name: 'Accept Order' });
      await accept.getByText('Accept order from Zomato (#Z-4411)').waitFor();
      await accept.getByPlaceholder('Custom time').fill('25');
      await accept.getByText('25 minutes').waitFor();
      await shot(page, `aggregator-accept-${viewport.width}`);
      await accept.getByRole('button', { name: 'Accept Order' }).click();
      await seenToast(page, 'Order accepted with 25 minute prep time');
      await accept.waitFor({ state: 'detached' });
      await zomato.getByText('Accepted').waitFor();
      assert.equal(await zomato.getByRole('button', { name: 'Accept' }).count(), 0);
      const [accepted] = querySql(h.dataDir, `SELECT status FROM aggregator_orders WHERE id = '${tag}-a1'`);
      assert.equal(accepted.status, 'accepted');
      const [acceptance] = querySql(h.dataDir, `SELECT platform, payload FROM aggregator_events WHERE event_type = 'order_accepted'`);
      assert.equal(acceptance.platform, 'zomato');
      assert.deepEqual(JSON.parse(acceptance.payload), { platformOrderId: `ZMT-${tag}-77120`, posOrderId: `${tag}-o1`, prepTimeMins: 25 });

      // Refuse the other: "Other" needs words, a listed reason goes as its label.
      const swiggy = cards.filter({ hasText: 'Swiggy' });
      await swiggy.getByRole('button', { name: 'Reject' }).click();
      const reject = page.getByRole('dialog', { name: 'Reject Order' });
      await reject.getByText("Rejecting orders may affect your restaurant's rating on Swiggy.", { exact: false }).waitFor();
      await choose(page, reject, 'Rejection Reason', 'Other');
      await reject.getByPlaceholder('Enter the reason for rejecting this order...').fill('   ');
      await reject.getByRole('button', { name: 'Reject Order' }).click();
      await seenToast(page, 'Please provide a reason for rejection');
      await choose(page, reject, 'Rejection Reason', 'Restaurant too busy');
      await shot(page, `aggregator-reject-${viewport.width}`);
      await reject.getByRole('button', { name: 'Reject Order' }).click();
      await seenToast(page, 'Order rejected successfully');
      await reject.waitFor({ state: 'detached' });
      const rejections = querySql(h.dataDir, `SELECT platform, payload FROM aggregator_events WHERE event_type = 'order_rejected'`);
      assert.deepEqual(
        rejections.map((r) => [r.platform, JSON.parse(r.payload)]),
        [['swiggy', { platformOrderId: `SWG-${tag}-99001`, posOrderId: `${tag}-o2`, reason: 'Restaurant too busy' }]],
      );
      // Refused, the order waits for its platform's answer: no Accept to follow the rejection,
      // and neither the top bar nor the COD list nor the day's close counts it as open.
      await swiggy.getByText('Rejection pending').waitFor();
      assert.equal(await swiggy.getByRole('button', { name: 'Accept' }).count(), 0);
      assert.equal(await swiggy.getByRole('button', { name: 'Reject' }).count(), 0);
      await shot(page, `aggregator-rejecting-${viewport.width}`);
      await eventually(async () => assert.equal(await bar.getByTestId('aggregator-count').count(), 0));
      const [refused] = querySql(h.dataDir, `SELECT o.status, o.cancel_reason FROM orders o WHERE o.id = '${tag}-o2'`);
      assert.deepEqual(refused, { status: 'cancelled', cancel_reason: 'Rejected: Restaurant too busy' });
      const unsettled = await invokeAs(page, 'get_unsettled_orders_count', { date: await invokeAs(page, 'get_current_business_date') });
      assert.equal(unsettled.activeCount, 1, 'only the accepted order is still open');

      await panel.getByRole('button', { name: 'Back' }).click();
      await panel.waitFor({ state: 'detached' });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  it('records a platform order with Ctrl+N and links the order the till makes of it', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);

    await page.keyboard.press('Control+n');
    const dialog = page.getByRole('dialog', { name: 'Record Aggregator Order' });
    const start = dialog.getByRole('button', { name: 'Start Order' });
    await dialog.getByText('Platform Order ID').waitFor();
    assert.equal(await start.isDisabled(), true);
    await dialog.getByRole('button', { name: 'Zomato' }).click();
    await dialog.getByLabel('Platform Order ID').fill('  ZM-88  ');
    assert.equal(await start.isDisabled(), true, 'the order number is still blank');
    await dialog.getByLabel('Platform Order Number').fill('4411');
    await dialog.getByLabel('Customer Name').fill('Meera');
    await dialog.getByLabel('Delivery Address').fill(' 5 Park St ');
    await dialog.getByLabel('Delivery Instructions').fill('Gate 2');
    await dialog.getByLabel('Platform Discount').fill('0');
    await shot(page, 'aggregator-record-1280');
    assert.equal(await start.isDisabled(), false);
    await start.click();
    await dialog.waitFor({ state: 'detached' });

    await page.getByTestId('cart-platform').getByText('Zomato #4411').waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Delivery' }).getAttribute('aria-selected'), 'true');
    await addPlain(page, 'Dal Makhani');
    await page.keyboard.press('F3');
    await eventually(() => assert.equal(querySql(h.dataDir, "SELECT COUNT(*) AS n FROM aggregator_orders WHERE platform_order_id = 'ZM-88'")[0].n, 1));
    const [link] = querySql(
      h.dataDir,
      `SELECT ao.platform, ao.platform_order_number, ao.status, ao.customer_name, ao.delivery_address, o.source, o.notes, o.customer_name AS order_customer
         FROM aggregator_orders ao JOIN orders o ON o.id = ao.order_id WHERE ao.platform_order_id = 'ZM-88'`,
    );
    assert.deepEqual(link, {
      platform: 'zomato',
      platform_order_number: '4411',
      status: 'accepted',
      customer_name: 'Meera',
      delivery_address: '5 Park St',
      source: 'zomato',
      notes: 'Address: 5 Park St | Instructions: Gate 2',
      order_customer: 'Meera',
    });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe("a platform's settings", () => {
  for (const viewport of SIZES) {
    it(`saves Zomato's credentials and empties their fields at ${viewport.width}x${viewport.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      const { page, errors, context } = await signIn(h, viewport);
      await fromUserMenu(page, 'Settings');
      const settings = page.getByTestId('settings-dialog');
      await settings.getByTestId('settings-section-list').getByRole('button', { name: 'Aggregators', exact: true }).click();
      const section = settings.getByRole('region', { name: 'Aggregators' });
      await section.getByRole('heading', { name: 'Aggregator Integration' }).waitFor();
      await shot(page, `aggregator-settings-${viewport.width}`);

      const card = section.getByTestId('aggregator-card-zomato');
      await card.getByRole('button', { name: /Zomato/ }).click();
      const save = card.getByRole('button', { name: 'Save' });
      assert.equal(await save.isDisabled(), true);
      assert.equal(await card.getByRole('combobox', { name: 'Outlet Status' }).isDisabled(), true, 'no status before the integration is on');
      await card.getByRole('switch', { name: 'Enable Integration' }).click();
      await card.getByLabel('API Key', { exact: true }).fill('zk-live-123');
      await card.getByLabel('Webhook Secret', { exact: true }).fill('whsec-9');
      await card.getByLabel('Restaurant ID').fill('ZR-5501');
      await shot(page, `aggregator-settings-card-${viewport.width}`);
      await save.click();
      await seenToast(page, 'Zomato settings saved');
      await eventually(async () => assert.equal(await card.getByLabel('API Key', { exact: true }).inputValue(), ''));
      assert.equal(await card.getByLabel('Webhook Secret', { exact: true }).inputValue(), '');
      assert.equal(await card.getByLabel('Restaurant ID').inputValue(), 'ZR-5501');
      await card.getByText('Active').waitFor();
      await save.scrollIntoViewIfNeeded();
      await shot(page, `aggregator-settings-saved-${viewport.width}`);

      const [row] = querySql(h.dataDir, "SELECT enabled, restaurant_id, api_key, api_secret, webhook_secret, auto_accept_delay_seconds FROM aggregator_configs WHERE platform = 'zomato'");
      assert.equal(row.enabled, 1);
      assert.equal(row.restaurant_id, 'ZR-5501');
      assert.equal(row.api_secret, null, 'an empty field leaves the stored value');
      assert.ok(row.api_key && !row.api_key.includes('zk-live-123'), 'the key is stored encrypted');
      assert.ok(row.webhook_secret && !row.webhook_secret.includes('whsec-9'));
      assert.equal(row.auto_accept_delay_seconds, 30);

      // With the integration on, the outlet status is sent at once.
      await card.getByRole('combobox', { name: 'Outlet Status' }).click();
      await page.getByRole('option', { name: 'Busy', exact: true }).click();
      await seenToast(page, 'Zomato outlet status changed to Busy');
      await eventually(() => assert.equal(querySql(h.dataDir, "SELECT outlet_status FROM aggregator_configs WHERE platform = 'zomato'")[0].outlet_status, 'busy'));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
