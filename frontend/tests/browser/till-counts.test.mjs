// The counts that come on the till's top bar while a cashier works, through the real program: a
// platform's order by its webhook (its button hidden until one waits), a COD delivery sent to the
// kitchen, a paid takeaway whose ticket the kitchen makes ready, and a stock item run below its
// minimum. Each count stands on its button's corner, so that not one
// control of the till moves for it at 1280x800 or 1024x768, and none lies over another control.
import assert from 'node:assert/strict';
import { createHmac } from 'node:crypto';
import { describe, it } from 'node:test';
import { addPlain, chromium, invokeAs, payTakeawayInCash, querySql, sendKot, shot, signIn } from './billing-fixture.mjs';
import { seenToast, settled } from './harness.mjs';
// A primary: stock is moved only there.
import { host } from './inventory-fixture.mjs';
import { assertControlsStand, controlsAtEachSize, overlaps, SIZES, tillControls } from './till-controls.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
const ZOMATO_SECRET = 'whsec-till-counts';

describe("counts on the till's top bar", () => {
  it('stand on their buttons’ corners and move no control', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const bar = page.getByTestId('pos-top-bar');
    // Zomato's orders come in by its webhook; the restaurant hides the platforms' button until one waits.
    await invokeAs(page, 'update_aggregator_config', {
      platform: 'zomato',
      input: { enabled: true, apiKey: 'zk-live-1', webhookSecret: ZOMATO_SECRET, restaurantId: 'ZR-1' },
    });
    await invokeAs(page, 'update_settings', { input: { showAggregatorButton: false } });
    await page.reload();
    await page.getByTestId('menu-tile').first().waitFor();
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    assert.equal(await bar.getByRole('button', { name: 'Aggregator' }).count(), 0);
    assert.equal(await bar.locator('[data-count-bubble]').count(), 0, 'nothing is waiting yet');
    const before = await controlsAtEachSize(page);

    // A platform's order arrives: the till says so, and the platforms' button comes where nothing
    // stood, with the order counted.
    const relay = JSON.stringify({
      event_type: 'order_relay', timestamp: new Date().toISOString(), restaurant_id: 'ZR-1', order_id: 'ZO-9', display_order_id: '9009',
      payment_mode: 'ONLINE', total_amount: 400, items: [{ id: 'z-pn', name: 'Paneer Tikka', quantity: 2, unit_price: 200, total_price: 400 }],
      customer: { name: 'Asha', phone: '9845000000' }, placed_at: new Date().toISOString(),
    });
    const sent = await fetch(`http://127.0.0.1:${h.webPort}/api/webhooks/zomato`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-zomato-signature': createHmac('sha256', ZOMATO_SECRET).update(relay).digest('hex') },
      body: relay,
    });
    assert.equal(sent.status, 200, await sent.text());
    await seenToast(page, 'New Zomato Order');
    const platforms = bar.getByRole('button', { name: 'Aggregator (1)' });
    await platforms.getByTestId('aggregator-count').filter({ hasText: '1' }).waitFor();

    // A COD delivery goes to the kitchen: the COD button counts it.
    await page.getByRole('tab', { name: 'Delivery' }).click();
    await page.getByLabel('Delivery payment').getByRole('button', { name: 'COD' }).click();
    await addPlain(page, 'Dal Makhani');
    await sendKot(page);
    await page.keyboard.press('Control+Backspace');
    await page.getByText('No items in cart').waitFor();
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    const cod = bar.getByRole('button', { name: 'COD (1)' });
    await cod.waitFor();

    // A takeaway paid and sent to the kitchen, whose ticket the kitchen makes ready: the pickup
    // list counts it.
    const { number } = await payTakeawayInCash(page, h, 'Masala Chai');
    const [kot] = rows(h, `SELECT k.id FROM kots k JOIN orders o ON o.id = k.order_id WHERE o.order_number = '${number}'`);
    await invokeAs(page, 'update_kot_status', { id: kot.id, input: { status: 'ready' } });
    const pickup = bar.getByRole('button', { name: 'Pickup (1)' });
    await pickup.waitFor();

    // A stock item taken below its minimum raises an alert, which "More" counts once it polls.
    const [low] = rows(
      h,
      'SELECT s.id, l.location_id, s.current_stock - s.minimum_stock + 1 AS amount FROM stock_items s ' +
        'JOIN location_stock l ON l.stock_item_id = s.id WHERE s.is_active = 1 AND s.minimum_stock > 0 ' +
        'AND l.quantity >= s.current_stock - s.minimum_stock + 1 AND s.current_stock >= s.minimum_stock ORDER BY s.id LIMIT 1',
    );
    assert.ok(low, 'the sample stock has an item with a minimum');
    await invokeAs(page, 'record_stock_out', {
      input: { stockItemId: low.id, quantity: low.amount, locationId: low.location_id, reason: 'Spoiled', idempotencyKey: 'till-counts-1' },
    });
    const more = bar.getByTestId('more-badge');
    await more.waitFor({ timeout: 45_000 });

    // Every control where it stood, and each count over nothing but its own button's edge.
    await assertControlsStand(page, before, 'when the counts came');
    const owners = { 'Aggregator (1)': platforms, 'COD (1)': cod, 'Pickup (1)': pickup, More: bar.getByRole('button', { name: 'More' }) };
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      const controls = await tillControls(page);
      for (const [name, owner] of Object.entries(owners)) {
        const bubble = await owner.locator('[data-count-bubble]').boundingBox();
        assert.ok(bubble, `${name} shows its count`);
        for (const [other, box] of Object.entries(controls)) {
          if (name.startsWith(other)) continue;
          assert.ok(!overlaps(bubble, box), `${width}x${height}: the count of ${name} covers ${other}`);
        }
      }
      await shot(page, `till-counts-${width}x${height}`);
    }
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
