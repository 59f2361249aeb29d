// A day with two cash sales rung before its first shift opened, whose opening count (1,000 of float and the
// 378 of those sales) holds them: the Day End review, Reports › Day End and the Cash tab each show the drawer
// once, and say on a line of its own why its parts come to more than its expected cash.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, host, invokeAs, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu } from './harness.mjs';

const MENU =
  "INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-early', 'Early', 99, 1);" +
  "INSERT INTO menu_items (id, category_id, name, price, tax_rate, display_order) VALUES ('e-dosa', 'cat-early', 'Dosa', 180, 5, 1);" +
  'UPDATE settings SET shifts_enabled = 1 WHERE id = 1;';

async function ok(page, cmd, args) {
  const answer = await invokeAs(page, cmd, args);
  assert.ok(answer && !answer.error, `${cmd}: ${JSON.stringify(answer)}`);
  return answer;
}

async function both(page, name, target) {
  await shot(page, `${name}-1280x800`);
  await page.setViewportSize({ width: 1024, height: 768 });
  await target.scrollIntoViewIfNeeded();
  await shot(page, `${name}-1024x768`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('cash taken before the first shift', () => {
  it('is counted once, in the first shift opening count, on every screen of the drawer', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    // The cashier takes the first sales before counting the drawer.
    const prompt = page.getByRole('dialog', { name: 'Open Shift' });
    await prompt.getByRole('button', { name: 'Skip' }).click();
    await prompt.waitFor({ state: 'detached' });
    let key = 0;
    const sale = async () => {
      const { id } = await ok(page, 'create_order', { input: { orderType: 'takeaway' } });
      await ok(page, 'add_order_item', { orderId: id, input: { itemId: 'e-dosa', quantity: 1, idempotencyKey: `early-line-${++key}` } });
      await ok(page, 'create_payment', { input: { orderId: id, amount: 189, paymentMethod: 'cash', idempotencyKey: `early-pay-${key}` } });
    };
    // 189 + 189 before any shift; the shift counts 1,378; 189 more in it and 50 out for milk: 1,517 in the drawer.
    await sale();
    await sale();
    // Rung minutes before the count, as a till's morning goes, not within the second the shift opens in.
    runSql(h.dataDir, "UPDATE payments SET created_at = strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-10 minutes')");
    await ok(page, 'open_shift', { input: { openingCash: 1378 } });
    await sale();
    await ok(page, 'add_cash_entry', { input: { entryType: 'cash_out', amount: 50, reason: 'Milk' } });

    await fromMoreMenu(page, 'Day End');
    const dialog = page.getByRole('dialog', { name: /^Day-End Settlement — / });
    await dialog.getByText('Expected Cash in Drawer').waitFor();
    const expected = dialog.getByText('Expected Cash in Drawer').locator('xpath=..');
    assert.equal((await expected.innerText()).replace(/\s+/g, ' ').trim(), 'Expected Cash in Drawer ₹1,517.00');
    const makeUp = (await dialog.getByTestId('expected-cash-make-up').innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
    for (const part of ['Opening Cash', '₹1,378.00', '+ Cash Sales', '₹567.00', '- Cash Out', '₹50.00', "- In First Shift's Opening Count", '₹378.00']) {
      assert.ok(makeUp.includes(part), `${part} in\n${makeUp.join('\n')}`);
    }
    await dialog.getByTestId('before-first-shift-note').first().getByText('already in its opening count, so it is counted once', { exact: false }).waitFor();
    await both(page, 'day-end-before-first-shift', dialog.getByTestId('expected-cash-make-up'));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    const drawer = page.getByTestId('day-end-summary').getByTestId('cash-drawer-summary');
    await drawer.getByText("In First Shift's Opening Count").waitFor();
    const lines = await drawer.evaluate((el) => [...el.querySelectorAll(':scope > div')].map((row) => [...row.querySelectorAll(':scope > span')].map((s) => s.innerText.trim()).join('\t')));
    assert.deepEqual(lines, [
      'Net Cash Sales\t₹567.00',
      'Cash Received\t₹567.00',
      'Opening Cash\t₹1,378.00',
      'Cash Out\t-₹50.00',
      "In First Shift's Opening Count\t-₹378.00",
      'Expected Cash in Drawer\t₹1,517.00',
    ]);
    await both(page, 'reports-day-end-before-first-shift', drawer.getByText('Expected Cash in Drawer'));

    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Cash', exact: true }).click();
    const figures = page.getByTestId('cash-figures');
    await figures.getByText('Before First Shift', { exact: true }).waitFor();
    const cards = (await figures.innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
    assert.equal(cards[cards.indexOf('Before First Shift') + 1], '₹378.00', cards.join('\n'));
    assert.equal(cards[cards.indexOf('Expected in Drawer') + 1], '₹1,517.00', cards.join('\n'));
    await both(page, 'reports-cash-before-first-shift', figures.getByText('Expected in Drawer', { exact: true }));

    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
