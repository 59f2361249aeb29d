// The kitchen display against the real program: a dine-in ticket worked from "Start" to
// pickup, the summary and metrics keys, a ticket from another session arriving by event,
// and a full board looked at in both themes at the two window sizes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, invokeAs, runSql, shot, signIn } from './billing-fixture.mjs';

/** Another window on the same program: the host keeps one sign-in, so it opens on billing. */
async function anotherWindow(h, { width = 1280, height = 800, colorScheme = 'light' } = {}) {
  const context = await chromium.browser.newContext({ colorScheme, viewport: { width, height } });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.goto(`${h.base}/`);
  await page.getByTestId('billing-screen').waitFor();
  return { context, page, errors };
}

/** A dine-in or takeaway order with one line, sent to the kitchen; returns its KOTs. */
async function kotThroughHost(page, { table, customer, itemId = 'item-3', quantity = 1 } = {}) {
  const order = await invokeAs(page, 'create_order', {
    input: table ? { orderType: 'dine_in', tableNumber: table } : { orderType: 'takeaway', customerName: customer ?? null },
  });
  await invokeAs(page, 'add_order_item', { orderId: order.id, input: { itemId, quantity, idempotencyKey: `${order.id}-${itemId}` } });
  return invokeAs(page, 'create_kot', { input: { orderId: order.id } });
}

// The page's own errors, less the 404 answers for the rush sound that the program does not
// ship (the browser logs them without the address) and audio a headless browser refuses.
const realErrors = (errors) => errors.filter((e) => !/status of 404 \(Not Found\)|rush-alert\.wav|NotSupportedError|NotAllowedError/.test(String(e)));

async function openBoard(page) {
  await page.keyboard.press('Alt+K');
  await page.getByTestId('kitchen-display').waitFor();
  await page.getByRole('heading', { name: 'KDS' }).waitFor();
}

describe('kitchen display', () => {
  it('works a dine-in ticket from Start to pickup, and shows summary and metrics by key', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const [made] = await kotThroughHost(page, { table: 'T2' });
    const sounds = [];
    page.on('request', (r) => r.url().includes('/sounds/') && sounds.push(new URL(r.url()).pathname));
    await openBoard(page);

    const card = page.getByTestId('kds-card').filter({ hasText: made.kotNumber });
    await card.getByText('Table T2').waitFor();
    await card.getByText('Dine-in').waitFor();
    await card.getByText('Pending', { exact: true }).waitFor();
    await page.getByRole('tab', { name: /Active\s*1/ }).waitFor();
    await page.getByRole('button', { name: 'Billing' }).waitFor();

    // Rush from the card: the notice, the badge and the banner; then back to normal.
    await card.getByRole('button', { name: 'Rush', exact: true }).click();
    await page.getByText('KOT marked as RUSH').waitFor();
    await page.getByText('1 RUSH ORDER - Priority Attention Required').waitFor();
    await card.getByText('RUSH', { exact: true }).waitFor();
    // The program ships no rush sound: the board asks for it, then plays the new-ticket sound.
    await eventually(() => {
      const rush = sounds.indexOf('/sounds/rush-alert.wav');
      assert.ok(rush >= 0 && sounds.indexOf('/sounds/new-kot-alert.wav', rush) > rush, sounds.join(', '));
    });
    await card.getByRole('button', { name: 'Rush!' }).click();
    await page.getByText('Rush priority removed').waitFor();
    await page.getByText('1 RUSH ORDER - Priority Attention Required').waitFor({ state: 'detached' });

    // An empty filter says which it is, and where the waiting ticket is.
    await page.getByRole('tab', { name: 'Preparing' }).click();
    await page.getByText('No KOTs being prepared').waitFor();
    await page.getByText('1 KOT in Pending').waitFor();
    assert.equal(await page.getByText('All orders have been completed').count(), 0);
    await shot(page, 'kds-preparing-empty-1280x800');
    await page.getByRole('tab', { name: /Active\s*1/ }).click();

    await card.getByRole('button', { name: 'Start' }).click();
    await card.getByText('Acknowledged', { exact: true }).waitFor();
    await card.getByRole('button', { name: 'Preparing' }).click();
    await card.getByText('Preparing', { exact: true }).waitFor();

    // The last open line ticked moves the ticket on by itself: off the working tab, onto Ready.
    const line = card.getByRole('checkbox');
    assert.equal(await line.count(), 1);
    await line.click();
    await card.waitFor({ state: 'detached' });
    await page.getByText('No active KOTs').waitFor();
    await page.getByText('All orders have been completed').waitFor();
    await page.getByRole('tab', { name: /Ready\s*1/ }).click();
    const ready = page.getByTestId('kds-card').filter({ hasText: made.kotNumber });
    await ready.getByText('Ready', { exact: true }).waitFor();
    assert.equal(await ready.getByRole('button', { name: 'Start' }).count(), 0);
    await ready.getByRole('button', { name: 'Picked Up' }).click();
    await page.getByText('Pickup confirmed!').waitFor();
    await ready.waitFor({ state: 'detached' });
    await page.getByRole('tab', { name: 'Done' }).click();
    await page.getByTestId('kds-card').filter({ hasText: made.kotNumber }).getByText('Completed', { exact: true }).waitFor();
    await page.getByTestId('kds-card').filter({ hasText: made.kotNumber }).getByRole('button', { name: 'Recall' }).click();
    await page.getByText('KOT recalled to Ready status').waitFor();
    await page.getByText('No completed KOTs yet').waitFor();
    await page.getByText('Completed and served KOTs show here').waitFor();
    // With no cards on a tab only F5 and S act: M waits for a tab with a ticket.
    await page.keyboard.press('m');
    assert.equal(await page.getByText('Performance Metrics').count(), 0);
    await page.getByRole('tab', { name: /Ready\s*1/ }).click();

    await page.keyboard.press('m');
    await page.getByText('Performance Metrics').waitFor();
    await page.getByText("Today's data - refreshes every minute").waitFor();
    await page.getByText('Completed Today').waitFor();
    await page.getByText('Station Performance').waitFor();
    await page.keyboard.press('s');
    await page.getByText('All-Day Summary').waitFor();
    await page.getByText('Sorted by quantity').waitFor();
    await page.getByText('In 1 KOT', { exact: true }).waitFor();

    // The browser host has no expo window: the board says so, and the call carries no session.
    assert.deepEqual(realErrors(errors), []);
    const before = errors.length;
    const call = page.waitForRequest('**/__host/invoke/open_expo_window');
    await page.getByRole('button', { name: 'Expo Window' }).click();
    assert.equal(JSON.parse((await call).postData() || '{}').token, undefined);
    await page.getByText('Expo window not found. Restart the application.').waitFor();
    // The refused call is the host's answer 400, which the browser logs; nothing else went wrong.
    assert.deepEqual(errors.splice(before).map((e) => String(e).includes('400')), [true]);
    assert.equal(await page.evaluate(() => window.__TAVOLYN_BRIDGE__.invoke('close_expo_window', {})), null);
    // The notice stands over the board's top right, and the pointer left on it holds it there:
    // it is closed as a person would, before the button beneath it is reached.
    const notice = page.locator('[data-sonner-toast]').filter({ hasText: 'Expo window not found' });
    await notice.getByRole('button', { name: 'Close toast' }).click();
    await notice.waitFor({ state: 'detached' });

    // The printers are set up in the program's settings dialog, opened from the board.
    await page.getByRole('button', { name: 'Printer Settings' }).click();
    await page.getByRole('dialog').first().waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').first().waitFor({ state: 'detached' });

    // Back to billing the way it came.
    await page.getByRole('button', { name: 'Billing' }).click();
    await page.getByTestId('billing-screen').waitFor();

    // The expo window's address shows the same board, on its own page.
    await page.goto(`${h.base}/kds?mode=expo`);
    await page.getByTestId('kitchen-display').waitFor();
    await page.getByRole('tab', { name: 'Active' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Billing' }).count(), 0);
    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });

  it('shows a ticket made in another session within a second, without Refresh', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await openBoard(page);
    await page.getByText('No active KOTs').waitFor();

    const other = await anotherWindow(h);
    const [made] = await kotThroughHost(other.page, { table: 'T3' });
    const start = Date.now();
    await page.getByTestId('kds-card').filter({ hasText: made.kotNumber }).getByText('Table T3').waitFor({ timeout: 5000 });
    const elapsed = Date.now() - start;
    assert.ok(elapsed < 1000, `the new ticket took ${elapsed} ms to appear`);

    // Worked by keys: 1 selects the first card, Enter starts it.
    await page.keyboard.press('1');
    await page.getByTestId('kds-footer').getByText('1 KOT • #1 selected').waitFor();
    await page.keyboard.press('Enter');
    const card = page.getByTestId('kds-card').filter({ hasText: made.kotNumber });
    await card.getByText('Acknowledged', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('kds-footer').getByText('1 KOT', { exact: true }).waitFor();

    // A status change made elsewhere reaches the open board the same way.
    await invokeAs(other.page, 'update_kot_status', { id: made.id, input: { status: 'preparing' } });
    await card.getByText('Preparing', { exact: true }).waitFor({ timeout: 1000 });
    assert.deepEqual(realErrors(errors), []);
    await other.context.close();
    await context.close();
  });

  it('drops a cancelled line and a cancelled ticket within a second of their cancellation, without Refresh', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    // One ticket of three lines: Veg Spring Roll x2, Paneer Tikka and Dal Makhani.
    const order = await invokeAs(page, 'create_order', { input: { orderType: 'dine_in', tableNumber: 'T4' } });
    const lines = {};
    for (const [itemId, quantity] of [['item-3', 2], ['item-1', 1], ['item-4', 1]]) {
      const line = await invokeAs(page, 'add_order_item', { orderId: order.id, input: { itemId, quantity, idempotencyKey: `${order.id}-${itemId}` } });
      lines[itemId] = line.id;
    }
    const [made] = await invokeAs(page, 'create_kot', { input: { orderId: order.id } });
    await openBoard(page);
    const card = page.getByTestId('kds-card').filter({ hasText: made.kotNumber });
    await card.getByText('Veg Spring Roll').waitFor();
    await card.getByText('x2').waitFor();
    const other = await anotherWindow(h);
    const within = async (what, check) => {
      const start = Date.now();
      await check();
      const elapsed = Date.now() - start;
      assert.ok(elapsed < 1000, `${what} took ${elapsed} ms`);
    };

    // One of two units, then a whole line: the card follows at once.
    await invokeAs(other.page, 'cancel_order_item', { orderId: order.id, orderItemId: lines['item-3'], input: { reason: 'Customer cancelled', cancelQty: 1 } });
    await within('the lowered quantity', () => card.getByText('x2').waitFor({ state: 'detached', timeout: 5000 }));
    await card.getByText('Veg Spring Roll').waitFor();
    await invokeAs(other.page, 'cancel_order_item', { orderId: order.id, orderItemId: lines['item-1'], input: { reason: 'Customer cancelled' } });
    await within('the cancelled line', () => card.getByText('Paneer Tikka').waitFor({ state: 'detached', timeout: 5000 }));
    await card.getByText('Dal Makhani').waitFor();
    await shot(page, 'kds-line-cancelled-1280x800');

    // The whole ticket: it leaves the board.
    await invokeAs(other.page, 'cancel_kot', { id: made.id, input: { reason: 'Customer cancelled' } });
    await within('the cancelled ticket', () => card.waitFor({ state: 'detached', timeout: 5000 }));
    await page.getByText('No active KOTs').waitFor();
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'kds-ticket-cancelled-1024x768');
    assert.deepEqual(realErrors(errors), []);
    await other.context.close();
    await context.close();
  });

  it('on a station\'s own page lists only that station\'s tickets, live', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await page.goto(`${h.base}/kds`);
    await page.getByTestId('kitchen-display').waitFor();
    await page.getByLabel('Station').selectOption({ label: 'Bar' });
    await page.waitForURL(/\/kds\/bar$/);
    await page.getByText('No orders for Bar station').waitFor();

    const other = await anotherWindow(h);
    const [food] = await kotThroughHost(other.page, { table: 'T1', itemId: 'item-3' });
    const [drink] = await kotThroughHost(other.page, { table: 'T2', itemId: 'item-7' });
    await page.getByTestId('kds-card').filter({ hasText: drink.kotNumber }).getByText('Masala Chai').waitFor({ timeout: 2000 });
    assert.equal(await page.getByTestId('kds-card').filter({ hasText: food.kotNumber }).count(), 0);
    assert.equal(await page.getByTestId('kds-card').count(), 1);
    assert.deepEqual(realErrors(errors), []);
    await other.context.close();
    await context.close();
  });

  it('keeps forty open tickets readable at 1280x800 and 1024x768, light and dark', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const setup = await signIn(h);
    const tables = ['T1', 'T2', 'T3', 'T4'];
    const made = [];
    for (let i = 0; i < 40; i += 1) {
      const kots = await kotThroughHost(setup.page, i < tables.length ? { table: tables[i] } : { customer: `Guest ${i + 1}`, itemId: ['item-3', 'item-5', 'item-7'][i % 3], quantity: 1 + (i % 3) });
      made.push(...kots);
    }
    await invokeAs(setup.page, 'update_kot_priority', { id: made[30].id, input: { priority: 'rush' } });
    await invokeAs(setup.page, 'update_kot_status', { id: made[1].id, input: { status: 'acknowledged' } });
    // Two tickets aged past the warning and the overdue thresholds.
    const ago = (m) => new Date(Date.now() - m * 60_000).toISOString();
    runSql(h.dataDir, `UPDATE kots SET created_at = '${ago(12)}' WHERE id = '${made[2].id}'`);
    runSql(h.dataDir, `UPDATE kots SET created_at = '${ago(20)}' WHERE id = '${made[3].id}'`);
    await setup.context.close();

    for (const colorScheme of ['light', 'dark']) {
      for (const [width, height] of [[1280, 800], [1024, 768]]) {
        const { page, context } = await anotherWindow(h, { width, height, colorScheme });
        await openBoard(page);
        await page.getByTestId('kds-card').first().waitFor();
        await page.getByRole('tab', { name: /Active\s*40/ }).waitFor();
        await page.getByText('1 RUSH ORDER - Priority Attention Required').waitFor();
        assert.equal(await page.getByTestId('kds-footer').getByText('40 KOTs').count(), 1);
        // Rush first, then oldest: the rush ticket, then the one aged 20 minutes, then 12.
        const first = page.getByTestId('kds-card').nth(0);
        await first.getByText('RUSH', { exact: true }).waitFor();
        await page.getByTestId('kds-card').nth(1).getByText('20m ago').waitFor();
        await page.getByTestId('kds-card').nth(2).getByText('12m ago').waitFor();
        // Overdue outlined red, warning yellow, a fresh ticket not at all.
        const outline = (i) => page.getByTestId('kds-card').nth(i).evaluate((el) => getComputedStyle(el).outlineColor);
        assert.equal(await outline(1), 'rgb(239, 68, 68)');
        assert.equal(await outline(2), 'rgb(250, 204, 21)');
        assert.equal(await page.getByTestId('kds-card').nth(5).evaluate((el) => getComputedStyle(el).outlineStyle), 'none');
        // Every header control sits inside the window.
        const outside = await page.evaluate(([w, hh]) =>
          [...document.querySelectorAll('[data-testid="kitchen-display"] header button, [data-testid="kitchen-display"] header select')]
            .map((el) => el.getBoundingClientRect())
            .filter((r) => r.width > 0 && (r.right > w + 0.5 || r.bottom > hh + 0.5)).length, [width, height]);
        assert.equal(outside, 0);
        // The board scrolls by wheel to its last card.
        await page.mouse.move(width / 2, height / 2);
        await page.mouse.wheel(0, 20000);
        await page.getByTestId('kds-card').last().isVisible();
        await page.mouse.wheel(0, -20000);
        await shot(page, `kds-board-40-${width}x${height}-${colorScheme}`);
        if (width === 1280 && colorScheme === 'light') {
          await page.keyboard.press('s');
          await page.getByText('All-Day Summary').waitFor();
          // Largest total first: twelve teas of three, twelve curries of two, sixteen rolls of one.
          const rows = page.getByTestId('summary-row');
          await rows.nth(0).getByText('Masala Chai').waitFor();
          assert.match(await rows.nth(0).textContent(), /In 12 KOTs.*36$/);
          assert.match(await rows.nth(1).textContent(), /Butter Chicken.*In 12 KOTs.*24$/);
          assert.match(await rows.nth(2).textContent(), /Veg Spring Roll.*In 16 KOTs.*16$/);
          await shot(page, 'kds-summary-1280x800-light');
          await page.keyboard.press('s');
        }
        await context.close();
      }
    }
  });

  it("opens the expo window's address on the pass's queue of ready tickets", async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const [ready] = await kotThroughHost(page, { table: 'T3' });
    const [cooking] = await kotThroughHost(page, { table: 'T4' });
    for (const status of ['acknowledged', 'preparing', 'ready']) await invokeAs(page, 'update_kot_status', { id: ready.id, input: { status } });
    await page.goto(`${h.base}/kds?mode=expo`);
    await page.getByRole('button', { name: 'Expo View', pressed: true }).waitFor();
    const card = page.getByTestId('expo-card').filter({ hasText: ready.kotNumber });
    await card.getByText('Table T3').waitFor();
    await card.getByTestId('expo-wait').getByText(/^Waiting \d+s$/).waitFor();
    assert.equal(await page.getByTestId('expo-card').filter({ hasText: cooking.kotNumber }).count(), 0, 'only ready tickets wait at the pass');
    await page.getByTestId('kds-footer').getByText('1 ready').waitFor();
    for (const [width, height] of [[1024, 768], [1280, 800]]) {
      await page.setViewportSize({ width, height });
      await shot(page, `kds-expo-${width}x${height}`);
    }
    await card.getByRole('button', { name: 'Picked Up' }).click();
    await page.getByText('Nothing waiting at the pass').waitFor();
    // The ordinary board is a tap away.
    await page.getByRole('button', { name: 'Grid View' }).click();
    await page.getByTestId('kds-card').filter({ hasText: cooking.kotNumber }).waitFor();
    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });
});
