// A bill paid on two tills while the link between them was cut, against two real programs: the
// primary and a till joined to it as "Bar Counter", linked through a connection the test cuts and
// mends as a pulled cable would. Each collects the cash of one COD delivery while apart; once linked again
// both payments are kept, and each till says so in the room of the restaurant's name (the order
// and the amount to refund a tap away), moving none of its controls, until the payment taken
// twice is cancelled from the order history; the bill then stays paid.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addPlain, chromium, collectCod, eventually, invokeAs, money, querySql, sendKot, shot } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';
import { linked, linkedTills } from './linked-tills-fixture.mjs';
import { assertControlsStand, controlsAtEachSize } from './till-controls.mjs';

const MANAGER_PIN = '24680';
// Rupees as the screens write them.
const rupees = (v) => `₹${v.toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

const completedPayments = (h, orderId) => rows(h, `SELECT COUNT(*) AS n FROM payments WHERE order_id = '${orderId}' AND status = 'completed'`)[0].n;

describe('a bill paid on two tills while apart', () => {
  it('is said on both tills, moving nothing, until the payment taken twice is cancelled', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const { primary, bar, front, barPage, barErrors, terminalId, wsLink, webLink } = await linkedTills(t, { managerPin: MANAGER_PIN });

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
