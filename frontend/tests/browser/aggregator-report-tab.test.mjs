// The Reports panel's Aggregator tab through the real program: a day of delivery platforms' orders
// shows on the tab as its Excel file holds it, the summary and each platform's figures alike.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import xlsx from 'xlsx';
import { chromium, host, runSql, shot, signIn } from './billing-fixture.mjs';
import { downloadFrom, invokeInPage, sessionToken } from './harness.mjs';

/** Three platform orders of `day`: two of Zomato (one cancelled by the platform), one of Swiggy. */
function platformDay(day) {
  const order = (id, platform, status, total, commission, aggregatorStatus) =>
    `INSERT INTO orders (id, order_number, order_type, status, source, terminal_id, business_date, subtotal, grand_total, created_at, updated_at) ` +
    `VALUES ('${id}', '${id.toUpperCase()}', 'delivery', '${status}', '${platform}', 'T1', '${day}', ${total}, ${total}, '${day}T13:00:00+05:30', '${day}T13:00:00+05:30');` +
    `INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission, created_at, updated_at) ` +
    `VALUES ('a-${id}', '${id}', '${platform}', 'P-${id}', '${aggregatorStatus}', ${commission}, '${day}T07:30:00+00:00', '${day}T07:30:00+00:00');` +
    `INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, total_price, tax_rate, status, created_at) ` +
    `SELECT 'oi-${id}', '${id}', id, name, 2, price, 2 * price, 5, 'served', '${day}T13:00:00+05:30' FROM menu_items WHERE is_available = 1 ORDER BY name LIMIT 1;`;
  return order('z1', 'zomato', 'completed', 640, 96, 'delivered') + order('z2', 'zomato', 'cancelled', 300, 0, 'cancelled') + order('s1', 'swiggy', 'completed', 410, 61.5, 'delivered');
}

/** A section's table rows, each as its cells' texts. */
async function sectionRows(panel, title) {
  const part = panel.locator('section').filter({ has: panel.page().getByRole('heading', { name: title, exact: true }) });
  const rows = await part.locator('tbody tr').all();
  return Promise.all(rows.map(async (r) => (await r.locator('td').allInnerTexts()).map((c) => c.trim())));
}

const rupees = (n) => `₹${n.toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

describe('the Aggregator tab', () => {
  it('shows the platforms\u2019 day as its Excel file holds it', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET show_aggregator_button = 1 WHERE id = 1');
    const { page, errors } = await signIn(h);
    const token = await sessionToken(page);
    const { ok: today } = await invokeInPage(page, 'get_current_business_date', { token });
    runSql(h.dataDir, platformDay(today));

    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'Aggregator', exact: true }).click();
    const panel = page.getByTestId('aggregator-panel');
    await panel.getByRole('heading', { name: 'Platform Breakdown' }).waitFor();

    const screenPlatforms = await sectionRows(panel, 'Platform Breakdown');
    assert.deepEqual(screenPlatforms, [
      ['zomato', '2', rupees(640), rupees(640), '1', rupees(96), rupees(544)],
      ['swiggy', '1', rupees(410), rupees(410), '0', rupees(61.5), rupees(348.5)],
    ]);
    assert.equal(await panel.getByText('Total Revenue', { exact: true }).locator('xpath=following-sibling::p').innerText(), rupees(1050));
    assert.deepEqual(await sectionRows(panel, 'Cancellations by Platform'), [['zomato', '1', rupees(300)]]);
    assert.equal((await sectionRows(panel, 'Top Items by Platform')).length, 2);
    await shot(page, 'aggregator-tab-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'aggregator-tab-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // The file's Summary holds the same figures, platform by platform.
    const download = await downloadFrom(page, page.getByRole('button', { name: 'Excel', exact: true }));
    const book = xlsx.read(readFileSync(await download.path()), { type: 'buffer' });
    const summary = xlsx.utils.sheet_to_json(book.Sheets.Summary, { header: 1 });
    const head = summary.findIndex((row) => row[0] === 'Platform' && row[1] === 'Orders');
    assert.ok(head > 0, JSON.stringify(summary));
    const filePlatforms = summary.slice(head + 1, head + 3);
    assert.deepEqual(
      filePlatforms.map((row) => [row[0], String(row[1]), rupees(row[2]), rupees(row[3]), String(row[4]), rupees(row[5]), rupees(row[6])]),
      screenPlatforms,
    );
    const figure = (label) => summary.find((row) => row[0] === label)?.[1];
    assert.equal(figure('Total Orders'), 3);
    assert.equal(rupees(figure('Total Revenue')), rupees(1050));
    assert.deepEqual(errors, []);
  });
});
