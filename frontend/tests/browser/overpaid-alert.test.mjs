// A bill paid on two tills while they could not reach each other, against the real program:
// both payments are kept, and every screen raises the order with the amount to refund until
// the payment taken twice is cancelled from the order history; the bill then stays paid.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, money, payTakeawayInCash, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
// The refusals of the sample till's printing (it has no printer) are only noted by the browser.
const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));
// Rupees as the screens write them.
const rupees = (v) => `₹${v.toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

describe('a bill paid twice', () => {
  it('shows the order and the amount to refund until the second payment is refunded', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const { number, total } = await payTakeawayInCash(page, h);
    const [{ id: orderId }] = rows(h, 'SELECT id FROM orders');
    assert.equal(await page.getByTestId('screen-notice').isVisible(), false, 'a bill paid once raises nothing');

    // The same bill taken on another till while the two were apart, as its rows arrive here.
    runSql(
      h.dataDir,
      `INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, idempotency_key, created_at) ` +
        `VALUES ('pay-taken-apart', '${orderId}', ${total}, 'cash', 'completed', ${total}, 0, 'apart-1', strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'))`,
    );
    await page.reload();
    const notice = page.getByRole('button', { name: 'An order was paid beyond its bill: what to do' });
    await notice.waitFor();
    assert.equal(await notice.innerText(), 'Paid twice');
    await notice.click();
    const alert = page.getByRole('dialog').getByTestId('overpaid-orders-alert');
    const text = `Order ${number} was paid ${rupees(2 * total)} on a bill of ${rupees(total)}: ${rupees(total)} is the amount to refund.`;
    await alert.getByText(text, { exact: false }).waitFor();
    assert.equal(await alert.getAttribute('role'), 'alert');
    await shot(page, 'overpaid-alert-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await alert.getByText(text, { exact: false }).waitFor();
    await shot(page, 'overpaid-alert-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.keyboard.press('Escape');
    await alert.waitFor({ state: 'detached' });

    // Refunded from the order history: the alert goes and the bill stays paid by the other payment.
    await page.keyboard.press('F8');
    const row = page.getByRole('dialog', { name: 'Order History' }).getByTestId('history-row').filter({ hasText: number });
    await row.getByRole('button', { name: new RegExp(number) }).click();
    const taken = row.locator('li').filter({ hasText: /^Cash/ });
    await eventually(async () => assert.equal(await taken.count(), 2));
    await taken.last().getByTitle('Cancel this payment').click();
    const prompt = row.getByRole('group', { name: 'Cancel payment' });
    assert.equal(money(await prompt.getByText(/^Cancel this Cash payment of .+\?$/).textContent()), total);
    await prompt.getByRole('combobox').selectOption('Duplicate payment');
    await prompt.getByRole('button', { name: 'Cancel Payment' }).click();
    await seenToast(page, 'Payment cancelled — the amount paid beyond the bill is refunded');
    await notice.waitFor({ state: 'detached' });
    await eventually(() => assert.deepEqual(rows(h, "SELECT COUNT(*) AS n FROM payments WHERE status = 'completed'"), [{ n: 1 }]));
    assert.deepEqual(rows(h, 'SELECT status FROM orders'), [{ status: 'paid' }]);
    assert.deepEqual(rows(h, 'SELECT COUNT(*) AS n FROM credit_notes'), [{ n: 0 }], 'nothing of the sale was given back');
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });
});
