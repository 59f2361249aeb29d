// An item's add-on reaches every ticket and screen that lists the order's lines, against
// the real program: "Butter Naan" with "Extra Butter" on the KOT preview, the KOTs panel, the
// kitchen board, the bill's preview (with its price, the Qty column, the cash tendered and
// the GST note) and the order history; each screen looked at in both window sizes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, querySql, shot, signIn, host, tile } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';

const SIZES = [
  [1280, 800],
  [1024, 768],
];

/** Screenshots of what is on screen now at both sizes, ending at the first. */
async function shots(page, name) {
  for (const [width, height] of [...SIZES.slice(1), SIZES[0]]) {
    await page.setViewportSize({ width, height });
    // Let opening and closing animations end; the board's glows and pulses never do.
    await page.evaluate(() =>
      Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => undefined))),
    );
    await shot(page, `${name}-${width}x${height}`);
  }
}

// The page's own errors, less refused calls (no printer is set up) and the sounds a
// headless browser cannot play.
const realErrors = (errors) => errors.filter((e) => !/status of 4\d\d|rush-alert\.wav|NotSupportedError|NotAllowedError/.test(String(e)));

describe('add-ons on tickets and screens', () => {
  it('lists Extra Butter under Butter Naan from the KOT to the bill and the history', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);

    await tile(page, 'Butter Naan').click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    await picker.getByRole('button', { name: /^T1\b/ }).click();
    const options = page.getByRole('dialog', { name: 'Butter Naan' });
    await options.getByRole('checkbox', { name: /Extra Butter/ }).click();
    await options.getByRole('button', { name: /Add to Cart/ }).click();
    await options.waitFor({ state: 'detached' });

    // The KOT's preview, as it will print.
    await page.keyboard.press('F5');
    const kot = page.getByRole('dialog', { name: /^KOT Preview - / });
    await kot.waitFor();
    const [line] = JSON.parse(querySql(h.dataDir, 'SELECT unit_price FROM order_items'));
    assert.equal(line.unit_price, 80, 'the add-on is charged');
    const ticket = (await kot.locator('pre').textContent()).split('\n');
    const at = ticket.indexOf(' 1   Butter Naan');
    assert.ok(at > 0, ticket.join('\n'));
    assert.equal(ticket[at + 1], '     + Extra Butter');
    assert.equal(ticket[at - 2], 'Qty  Item');
    await shots(page, 'addons-kot-preview');
    await kot.getByRole('button', { name: 'Print' }).click();
    await kot.waitFor({ state: 'detached' });
    // No printer is set up: the notice says so, and goes before the next screen is looked at.
    await seenToast(page, 'KOT printer is not set up. Configure it in Settings → Printer.');
    await page.locator('[data-sonner-toast]').filter({ hasText: 'KOT printer is not set up. Configure it in Settings → Printer.' }).waitFor({ state: 'detached', timeout: 15_000 });

    // The billing screen's KOTs panel.
    await page.getByRole('button', { name: /^KOTs/ }).click();
    const panel = page.getByRole('dialog', { name: 'Kitchen Orders (KOT)' });
    const card = panel.getByTestId('kot-panel-card').first();
    await card.getByText('1x Butter Naan').waitFor();
    await card.getByText('+ Extra Butter').waitFor();
    await shots(page, 'addons-kot-panel');
    await panel.getByRole('button', { name: 'Close' }).click();
    await panel.waitFor({ state: 'detached', timeout: 10_000 });

    // The kitchen board's card.
    await page.keyboard.press('Alt+K');
    await page.getByTestId('kitchen-display').waitFor();
    const kds = page.getByTestId('kds-card').filter({ hasText: 'Butter Naan' });
    await kds.getByTestId('kds-addon').filter({ hasText: '+ Extra Butter' }).waitFor();
    assert.ok((await kds.innerText()).indexOf('Butter Naan') < (await kds.innerText()).indexOf('+ Extra Butter'));
    await shots(page, 'addons-kds-card');
    await page.getByRole('button', { name: 'Billing' }).click();
    await page.getByTestId('billing-screen').waitFor();

    // Paid in cash with more handed over: the bill's preview is the bill.
    await page.getByRole('button', { name: /Pay \(Complete Order\)/ }).click();
    await page.getByRole('dialog', { name: 'Add Customer (Optional)' }).getByRole('button', { name: /Continue/ }).click();
    const pay = page.getByRole('dialog', { name: /^Payment - / });
    await pay.getByTestId('payment-total').waitFor();
    await pay.getByLabel('Received Amount').fill('200');
    await pay.getByRole('button', { name: /Add Payment/ }).click();
    const anyway = pay.getByRole('button', { name: 'Pay Anyway' });
    const done = page.getByRole('dialog', { name: 'Payment Complete!' });
    await Promise.race([anyway.waitFor().then(() => anyway.click()), done.waitFor()]);
    await done.waitFor();
    await done.getByRole('button', { name: /Preview & Print/ }).click();
    const bill = page.getByRole('dialog', { name: 'Print Preview' });
    await bill.getByText(/\*\*\* TOTAL \*\*\*/).waitFor();
    const text = await bill.locator('pre').textContent();
    for (const expected of [/^Item +Qty +Amount$/m, /^Butter Naan +Rs\.80\.00$/m, /^ {2}\+ Extra Butter Rs\.20\.00$/m, /^ {2}1 x Rs\.80\.00$/m,
      /^ {2}Cash: Rs\.\d+\.\d\d \(Received: Rs\.200\.00, Change: Rs\.\d+\.\d\d\)$/m]) {
      assert.match(text, expected);
    }
    // The preview is as wide as the 80 mm paper: its rules and every label with its amount end at column 46.
    const rows = text.split('\n');
    assert.equal(rows[0], '='.repeat(46));
    for (const row of [/^Butter Naan +Rs\.80\.00$/, /^\*\*\* TOTAL \*\*\* +Rs\.\d+\.\d\d$/, /^Item +Qty +Amount$/]) {
      const found = rows.find((r) => row.test(r));
      assert.equal(found?.length, 46, `${row}: ${found}`);
    }
    // A line longer than the paper wraps inside the preview, never out of sight.
    assert.ok(await bill.locator('pre').evaluate((el) => el.scrollWidth <= el.clientWidth), 'every line is in view');
    await bill.getByText(/Change: Rs\.\d+\.\d\d\)/).waitFor();
    await shots(page, 'addons-bill-preview');
    await bill.getByRole('button', { name: 'Close', exact: true }).last().click();
    await bill.waitFor({ state: 'detached' });
    await done.getByRole('button', { name: /Skip Print/ }).click();
    await done.waitFor({ state: 'detached' });
    await page.getByText('Payment Complete!').waitFor({ state: 'detached' });

    // The order history lists the line with its add-on.
    await page.keyboard.press('F8');
    const history = page.getByRole('dialog', { name: 'Order History' });
    const [{ order_number: number }] = JSON.parse(querySql(h.dataDir, 'SELECT order_number FROM orders'));
    const row = history.getByTestId('history-row').filter({ hasText: number });
    await row.getByRole('button', { name: new RegExp(number) }).click();
    await row.getByText('Butter Naan').waitFor();
    await row.getByText('+ Extra Butter').waitFor();
    await shots(page, 'addons-order-history');

    assert.deepEqual(realErrors(errors), []);
    await context.close();
  });
});
