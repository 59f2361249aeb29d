// A bill paid on two tills while the link between them was cut, against two real programs: the
// primary and a till joined to it as "Bar Counter", linked through a connection the test cuts and
// mends as a pulled cable would. Each collects the cash of one COD delivery while apart; once linked again
// both payments are kept, and each till says so in the room of the restaurant's name (the order
// and the amount to refund a tap away), moving none of its controls, until the payment taken
// twice is cancelled from the order history; the bill then stays paid.
import assert from 'node:assert/strict';
import { createConnection, createServer } from 'node:net';
import { describe, it } from 'node:test';
import { addPlain, chromium, eventually, invokeAs, money, querySql, sendKot, shot, signIn } from './billing-fixture.mjs';
import { DEMO_OWNER_PIN, freePort, invokeInPage, seenToast, signInWithPinUnlessSignedIn, startBrowserHost, startDemoPrimary } from './harness.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const MANAGER_PIN = '24680';
const OWNER = { username: 'owner', password: 'Ownr2026' };
// Rupees as the screens write them.
const rupees = (v) => `₹${v.toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

/**
 * A connection to one of the primary's ports on a port of its own, which the test cuts (every
 * live connection dropped, every new one refused) and mends, as a cable pulled and plugged back.
 */
async function cuttableLink(targetPort) {
  let cut = false;
  const live = new Set();
  const server = createServer((inbound) => {
    if (cut) return inbound.destroy();
    const outbound = createConnection({ host: '127.0.0.1', port: targetPort });
    const drop = () => {
      for (const s of [inbound, outbound]) {
        s.destroy();
        live.delete(s);
      }
    };
    for (const s of [inbound, outbound]) {
      live.add(s);
      s.on('error', drop).on('close', drop);
    }
    inbound.pipe(outbound);
    outbound.pipe(inbound);
  });
  const port = await freePort();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    port,
    cut: () => {
      cut = true;
      for (const s of live) s.destroy();
      live.clear();
    },
    mend: () => {
      cut = false;
    },
    close: () =>
      new Promise((resolve) => {
        for (const s of live) s.destroy();
        server.close(() => resolve());
      }),
  };
}

async function ok(page, cmd, args) {
  const answer = await invokeInPage(page, cmd, args);
  assert.ok('ok' in answer, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

/** The COD delivery `number` collected in cash on the till, from its list of pending COD deliveries. */
async function collectCod(page, number) {
  await page.getByRole('button', { name: /^COD \(1\)/ }).click();
  const cod = page.getByRole('dialog', { name: 'Pending COD Deliveries' });
  await cod.getByRole('button', { name: new RegExp(number) }).click();
  const pay = page.getByRole('dialog', { name: new RegExp(`^Payment - ${number}`) });
  await pay.getByTestId('payment-total').waitFor();
  await pay.getByRole('button', { name: /Add Payment/ }).click();
  await page.getByRole('dialog', { name: 'Payment Complete!' }).getByRole('button', { name: /Skip Print/ }).click();
  await cod.getByText('No pending COD deliveries').waitFor();
  await page.keyboard.press('Escape');
  await cod.waitFor({ state: 'detached' });
}

const linked = (page) => page.locator('button[aria-label="Terminal sync"][data-status="connected"]');
const completedPayments = (h, orderId) => rows(h, `SELECT COUNT(*) AS n FROM payments WHERE order_id = '${orderId}' AND status = 'completed'`)[0].n;

describe('a bill paid on two tills while apart', () => {
  it('is said on both tills, moving nothing, until the payment taken twice is cancelled', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const webPort = await freePort();
    const wsPort = await freePort();
    const primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: wsPort, restPort: 8766 });
    t.after(() => primary.stop());
    const wsLink = await cuttableLink(wsPort);
    const webLink = await cuttableLink(webPort);
    t.after(() => Promise.all([wsLink.close(), webLink.close()]));
    // The bar till reaches the primary's web and sync ports only through the links.
    const bar = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webLink.port) } });
    t.after(() => bar.stop());

    const front = await signIn(primary);
    await invokeAs(front.page, 'update_manager_pin', { newPin: MANAGER_PIN });
    assert.deepEqual(await invokeInPage(front.page, 'start_post_setup_services'), { ok: null });

    // The bar till joins the primary and links to it.
    const barContext = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    t.after(() => barContext.close());
    await bar.enter(barContext);
    const barPage = await barContext.newPage();
    const barErrors = [];
    barPage.on('pageerror', (e) => barErrors.push(e));
    await barPage.goto(`${bar.base}/`);
    await barPage.getByText('Welcome to Tavolyn').waitFor();
    let joined;
    await eventually(async () => {
      joined = await invokeInPage(barPage, 'join_existing_setup', {
        input: { primaryAddress: '127.0.0.1', managerPin: MANAGER_PIN, terminalName: 'Bar Counter' },
      });
      assert.ok('ok' in joined || !/connect/i.test(String(joined.error)), JSON.stringify(joined));
    });
    assert.ok('ok' in joined, JSON.stringify(joined));
    const terminalId = joined.ok.assignedTerminalId;
    const { token } = await ok(barPage, 'login', { input: OWNER });
    await ok(barPage, 'update_terminal_config', {
      token,
      config: { terminalId, terminalName: 'Bar Counter', role: 'client', primaryAddress: '127.0.0.1', websocketPort: wsLink.port, restPort: 8766 },
    });
    assert.equal(await ok(barPage, 'start_post_setup_services'), null);
    await barPage.goto(`${bar.base}/`);
    await signInWithPinUnlessSignedIn(barPage, 'Owner', DEMO_OWNER_PIN);
    await barPage.getByTestId('menu-tile').first().waitFor();
    await linked(barPage).waitFor({ timeout: 60_000 });
    await linked(front.page).waitFor({ timeout: 60_000 });

    // Where each till's controls stand before anything is wrong, both selling takeaway.
    for (const page of [front.page, barPage]) await page.getByRole('tab', { name: 'Takeaway' }).click();
    const frontBefore = await controlsAtEachSize(front.page);
    const barBefore = await controlsAtEachSize(barPage);

    // A COD delivery sent to the kitchen at the front desk reaches the bar till.
    await front.page.getByRole('tab', { name: 'Delivery' }).click();
    await front.page.getByLabel('Delivery payment').getByRole('button', { name: 'COD' }).click();
    await addPlain(front.page, 'Dal Makhani');
    await sendKot(front.page);
    await front.page.keyboard.press('Control+Backspace');
    await front.page.getByText('No items in cart').waitFor();
    await front.page.getByRole('tab', { name: 'Takeaway' }).click();
    const [{ id: orderId, order_number: number, grand_total: total }] = rows(primary, 'SELECT id, order_number, grand_total FROM orders');
    await eventually(() => assert.deepEqual(rows(bar, `SELECT COUNT(*) AS n FROM kots WHERE order_id = '${orderId}'`), [{ n: 1 }]));

    // The link is cut; each till knows it is apart, and the rider's cash is taken at both.
    wsLink.cut();
    webLink.cut();
    await barPage.locator('button[aria-label="Terminal sync"]:not([data-status="connected"])').waitFor({ timeout: 30_000 });
    await eventually(async () => assert.equal((await invokeAs(front.page, 'get_sync_state')).connectedClients, 0));
    await collectCod(front.page, number);
    await collectCod(barPage, number);
    assert.equal(completedPayments(primary, orderId), 1);
    assert.equal(completedPayments(bar, orderId), 1);

    // Linked again: each till holds both payments, and says so.
    wsLink.mend();
    webLink.mend();
    await linked(barPage).waitFor({ timeout: 60_000 });
    await eventually(() => assert.equal(completedPayments(primary, orderId), 2));
    await eventually(() => assert.equal(completedPayments(bar, orderId), 2));
    const text = `Order ${number} was paid ${rupees(2 * total)} on a bill of ${rupees(total)}: ${rupees(total)} is the amount to refund. Cancel the payment taken twice in Order History.`;
    for (const [page, before, name] of [
      [front.page, frontBefore, 'front'],
      [barPage, barBefore, 'bar'],
    ]) {
      const notice = page.getByRole('button', { name: 'An order was paid beyond its bill: what to do' });
      await notice.waitFor({ timeout: 30_000 });
      assert.equal(await notice.innerText(), 'Paid twice');
      assert.equal(await page.getByTestId('signed-in-home').getByRole('alert').count(), 0, 'no strip over the till');
      await assertControlsStand(page, before, `on the ${name} till when the notice came`);
      await controlsAtEachSize(page, { over: notice });
      await shot(page, `overpaid-notice-${name}-1280x800`);
      await notice.click();
      const details = page.getByRole('dialog').getByTestId('overpaid-orders-alert');
      assert.equal((await details.innerText()).trim(), text);
      for (const [width, height] of [[1280, 800], [1024, 768]]) {
        await page.setViewportSize({ width, height });
        await details.waitFor();
        await shot(page, `overpaid-notice-${name}-details-${width}x${height}`);
      }
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.keyboard.press('Escape');
      await details.waitFor({ state: 'detached' });
    }

    // The bar's payment, the one taken twice, is cancelled from the front desk's order history:
    // the notice goes on both tills, nothing has moved, and the bill stays paid.
    const { page } = front;
    await page.keyboard.press('F8');
    const history = page.getByRole('dialog', { name: 'Order History' });
    const row = history.getByTestId('history-row').filter({ hasText: number });
    await row.getByRole('button', { name: new RegExp(number) }).click();
    const taken = row.locator('li').filter({ hasText: /^Cash/ });
    await eventually(async () => assert.equal(await taken.count(), 2));
    const barPayment = rows(primary, `SELECT id FROM payments WHERE order_id = '${orderId}' AND terminal_id = '${terminalId}'`);
    assert.equal(barPayment.length, 1, 'the bar till wrote its own payment');
    await taken.last().getByTitle('Cancel this payment').click();
    const prompt = row.getByRole('group', { name: 'Cancel payment' });
    assert.equal(money(await prompt.getByText(/^Cancel this Cash payment of .+\?$/).textContent()), total);
    await prompt.getByRole('combobox').selectOption('Duplicate payment');
    await prompt.getByRole('button', { name: 'Cancel Payment' }).click();
    await seenToast(page, 'Payment cancelled — the amount paid beyond the bill is refunded');
    await page.keyboard.press('Escape');
    await history.waitFor({ state: 'detached' });
    for (const [till, h, before, name] of [
      [page, primary, frontBefore, 'front'],
      [barPage, bar, barBefore, 'bar'],
    ]) {
      await eventually(() => assert.equal(completedPayments(h, orderId), 1));
      assert.deepEqual(rows(h, `SELECT status FROM orders WHERE id = '${orderId}'`), [{ status: 'paid' }]);
      await till.getByTestId('screen-notice').waitFor({ state: 'hidden', timeout: 30_000 });
      await assertControlsStand(till, before, `on the ${name} till once the notice went`);
    }
    assert.deepEqual(rows(primary, `SELECT status FROM payments WHERE id = '${barPayment[0].id}'`), [{ status: 'cancelled' }], "the bar's payment went");
    assert.deepEqual(rows(primary, 'SELECT COUNT(*) AS n FROM credit_notes'), [{ n: 0 }], 'nothing of the sale was given back');
    // The refusals of the sample till's printing (it has no printer) are only noted by the browser.
    const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));
    assert.deepEqual(browserLines(front.errors), []);
    assert.deepEqual(barErrors, []);
    await front.context.close();
  });
});
