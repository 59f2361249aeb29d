// Money at the till against the real program: a payment cancelled from the order history,
// cash put into and taken out of the drawer and reviewed on the Reports screen, and a shift
// opened from its prompt and closed against the drawer count.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { PINS, chromium, eventually, host, invokeAs, money, payTakeawayInCash, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, fromUserMenu, seenToast, settled } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
const localDate = (d = new Date()) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
// The calendar date test's refusals (not-yet-built commands of other screens) are only noted by the browser.
const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));

describe('payments, cash and shifts on screen', () => {
  it('cancels a completed payment from the order history with a chosen reason', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const { number, total } = await payTakeawayInCash(page, h);

    await page.keyboard.press('F8');
    const row = page.getByRole('dialog', { name: 'Order History' }).getByTestId('history-row').filter({ hasText: number });
    await row.getByRole('button', { name: new RegExp(number) }).click();
    await row.getByText('Payment', { exact: true }).waitFor();
    await row.getByTitle('Cancel this payment').click();
    const prompt = row.getByRole('group', { name: 'Cancel payment' });
    const amount = money(await prompt.getByText(/^Cancel this Cash payment of .+\?$/).textContent());
    assert.equal(amount, total);
    const reason = prompt.getByRole('combobox');
    assert.deepEqual(
      await reason.locator('option').allTextContents(),
      ['Customer changed payment method', 'Incorrect amount', 'Duplicate payment', 'Customer request', 'Other'],
    );
    assert.equal(await reason.inputValue(), 'Customer changed payment method', 'the first reason is preset');
    // "No" closes it without touching the payment.
    await prompt.getByRole('button', { name: 'No' }).click();
    await prompt.waitFor({ state: 'detached' });
    await row.getByTitle('Cancel this payment').click();
    await reason.selectOption('Duplicate payment');
    await shot(page, 'history-cancel-payment-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'history-cancel-payment-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await prompt.getByRole('button', { name: 'Cancel Payment' }).click();
    await seenToast(page, 'Payment cancelled — order needs repayment');
    await prompt.waitFor({ state: 'detached' });
    await eventually(() => assert.deepEqual(rows(h, 'SELECT status FROM payments'), [{ status: 'cancelled' }]));
    assert.deepEqual(rows(h, "SELECT data FROM sync_queue WHERE table_name = 'payments' AND operation = 'CANCEL'"), [{ data: 'Duplicate payment' }]);
    assert.ok(!['paid', 'completed'].includes(rows(h, 'SELECT status FROM orders')[0].status), 'the order waits for repayment');

    // Paid again: the history lists the cancelled payment struck through, with no cancel of its own.
    const [{ id: orderId }] = rows(h, 'SELECT id FROM orders');
    await invokeAs(page, 'create_payment', { input: { orderId, amount: total, paymentMethod: 'card', idempotencyKey: 'repay-1' } });
    await page.reload();
    await page.getByTestId('menu-tile').first().waitFor();
    await page.keyboard.press('F8');
    const again = page.getByRole('dialog', { name: 'Order History' }).getByTestId('history-row').filter({ hasText: number });
    await again.getByRole('button', { name: new RegExp(number) }).click();
    await again.getByText('CANCELLED').waitFor();
    const cancelled = again.locator('li').filter({ hasText: 'CANCELLED' });
    const standing = again.locator('li').filter({ hasText: /^Card/ });
    assert.equal(money(await cancelled.locator('.line-through').innerText()), total, 'the cancelled amount is struck through');
    assert.equal(await cancelled.getByTitle('Cancel this payment').count(), 0);
    assert.equal(await standing.getByTitle('Cancel this payment').count(), 1);
    await shot(page, 'history-cancelled-payment-1280x800');
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('records cash in and out with its checks, and lists and deletes the entries only on their calendar day', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await fromMoreMenu(page, 'Cash In/Out');
    const dialog = page.getByRole('dialog', { name: 'Cash In / Out' });
    const record = dialog.getByRole('button', { name: /^Record Cash/ });
    assert.equal(await record.textContent(), 'Record Cash In', 'cash in is preset');
    assert.equal(await dialog.getByLabel('Amount').evaluate((el) => el === document.activeElement), true, 'the amount takes the focus');

    // The client's checks, each stopping before anything is sent.
    for (const [amount, reason, refusal] of [
      ['', '', 'Please enter a valid amount greater than zero.'],
      ['250', '', 'Please select a reason.'],
      ['0', 'Tips', 'Please enter a valid amount greater than zero.'],
      ['-5', 'Tips', 'Please enter a valid amount greater than zero.'],
    ]) {
      await dialog.getByLabel('Amount').fill(amount);
      if (reason) await dialog.getByLabel('Reason').selectOption(reason);
      await record.click();
      // Each refusal is its own toast: the last one has gone before the next case.
      await seenToast(page, refusal);
      await page.locator('[data-sonner-toast]').filter({ hasText: refusal }).waitFor({ state: 'detached', timeout: 10_000 });
    }
    assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM cash_entries')[0].n, 0);

    await dialog.getByLabel('Amount').fill('250');
    await dialog.getByLabel('Reason').selectOption('Change Fund');
    await dialog.getByLabel('Notes (optional)').fill('   ');
    await shot(page, 'cash-in-dialog-1280x800');
    await record.click();
    await seenToast(page, /^Cash In of .*250.* recorded\.$/);
    await dialog.waitFor({ state: 'detached' });

    await fromMoreMenu(page, 'Cash In/Out');
    assert.equal(await dialog.getByLabel('Amount').inputValue(), '', 'the fields start again after a success');
    await dialog.getByRole('button', { name: 'Cash Out' }).click();
    await dialog.getByLabel('Amount').fill('40.5');
    await dialog.getByLabel('Reason').selectOption('Vendor Payment');
    await dialog.getByLabel('Notes (optional)').fill('  milk  ');
    await dialog.getByRole('button', { name: 'Record Cash Out' }).click();
    await seenToast(page, /^Cash Out of .*40\.50.* recorded\.$/);
    assert.deepEqual(rows(h, 'SELECT entry_type, amount, reason, notes FROM cash_entries ORDER BY created_at'), [
      { entry_type: 'cash_in', amount: 250, reason: 'Change Fund', notes: null },
      { entry_type: 'cash_out', amount: 40.5, reason: 'Vendor Payment', notes: 'milk' },
    ]);

    // The Reports screen's Cash panel for today: both entries, their totals, and a bin on each.
    await fromMoreMenu(page, 'Reports');
    await page.getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tab', { name: 'Cash' }).click();
    const panel = page.getByTestId('cash-panel');
    await panel.getByTestId('cash-entry').nth(1).waitFor();
    assert.match(await panel.getByTestId('cash-totals').innerText(), /Totals[\s\S]*\+.*250\.00[\s\S]*-.*40\.50[\s\S]*Net: .*209\.50/);
    const [{ user_name: by }] = rows(h, 'SELECT user_name FROM cash_entries LIMIT 1');
    await panel.getByText(new RegExp(`^\\d\\d:\\d\\d by ${by} — milk$`)).waitFor();
    await panel.getByText('No cash declaration for this date').waitFor();
    await shot(page, 'reports-cash-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-cash-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await panel.getByRole('button', { name: 'Delete Vendor Payment' }).click();
    await seenToast(page, 'Cash entry deleted.');
    await eventually(() => assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM cash_entries')[0].n, 1));
    await panel.getByTestId('cash-entry').nth(1).waitFor({ state: 'detached' });

    // Another calendar date shows its entries without any bin, and a range shows its start only.
    const yesterday = localDate(new Date(Date.now() - 86_400_000));
    runSql(h.dataDir, `UPDATE cash_entries SET business_date = '${yesterday}', created_at = '${yesterday} 10:15:00'`);
    await page.getByLabel('From').fill(yesterday);
    await panel.getByText(/Multi-day cash reports will be available with the extended API\. Currently showing data for .+ only\./).waitFor();
    await panel.getByTestId('cash-entry').getByText('Change Fund').waitFor();
    assert.equal(await panel.getByRole('button', { name: /^Delete / }).count(), 0, 'no delete on another day');
    await panel.getByText(`10:15 by ${by}`).waitFor();
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('counts a voided cash sale into the drawer and out again on the Cash panel, as the Z does', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const kept = await payTakeawayInCash(page, h);
    const voided = await payTakeawayInCash(page, h, 'Dal Makhani');
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    const [{ id }] = rows(h, `SELECT id FROM orders WHERE order_number = '${voided.number}'`);
    await invokeAs(page, 'refund_order', { id, input: { reason: 'Spilt', managerPin: '2468' } });
    assert.equal(rows(h, `SELECT status FROM orders WHERE id = '${id}'`)[0].status, 'cancelled');

    await fromMoreMenu(page, 'Reports');
    await page.getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tab', { name: 'Cash' }).click();
    const panel = page.getByTestId('cash-panel');
    await panel.getByText('Cash Refunds', { exact: true }).waitFor();
    const text = await panel.innerText();
    const figure = (title) => money(text.match(new RegExp(`${title}\\s+(\\S+)`))?.[1] ?? 'none');
    // The voided sale's cash came in and went back: the drawer keeps the other sale, not less.
    assert.equal(figure('Cash Received'), kept.total + voided.total, text);
    assert.equal(figure('Cash Refunds'), voided.total, text);
    assert.equal(figure('Net Cash Sales'), kept.total, text);
    const date = rows(h, `SELECT business_date FROM orders WHERE id = '${id}'`)[0].business_date;
    const z = await invokeAs(page, 'generate_z_report', { date });
    assert.equal(Math.round((z.cashSalesTotal - z.cashRefundTotal) * 100), Math.round(figure('Net Cash Sales') * 100));
    // The drawer's figure is the Z's, one on every screen.
    assert.equal(Math.round(figure('Expected in Drawer') * 100), Math.round(z.expectedCash * 100), text);
    await shot(page, 'reports-cash-void-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-cash-void-1024x768');
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('asks for a shift once per session, opens it, and closes it against the counted drawer', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, 'UPDATE settings SET shifts_enabled = 1 WHERE id = 1');
    const { page, errors, context } = await signIn(h);
    const prompt = page.getByRole('dialog', { name: 'Open Shift' });
    await prompt.getByText('Count the cash in the drawer and enter the opening amount to start your shift.').waitFor();
    await shot(page, 'shift-prompt-1280x800');
    await prompt.getByRole('button', { name: 'Skip' }).click();
    await prompt.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => sessionStorage.getItem('shiftPromptDismissed')), 'true');
    // Kept for the session: a reload does not ask again, once it knows no shift is open.
    const answered = (cmd) => page.waitForResponse((r) => r.url().endsWith(`/__host/invoke/${cmd}`));
    const known = Promise.all([answered('get_current_shift'), answered('get_settings')]);
    await page.reload();
    await page.getByTestId('menu-tile').first().waitFor();
    await known;
    await settled(page);
    assert.equal(await prompt.count(), 0, 'the prompt stays away after Skip');

    await fromUserMenu(page, 'Open Shift');
    await prompt.getByLabel(/^Opening Cash \(/).fill('-1');
    await prompt.getByRole('button', { name: 'Open Shift' }).click();
    await seenToast(page, 'Please enter a valid opening cash amount');
    await prompt.getByLabel(/^Opening Cash \(/).fill('500');
    await page.keyboard.press('Enter');
    await seenToast(page, 'Shift opened successfully');
    await prompt.waitFor({ state: 'detached' });
    // The user's menu now offers to close it, with the time it was opened.
    await page.getByRole('button', { name: 'User menu' }).click();
    await page.getByRole('menuitem', { name: /Close Shift\s*Since / }).waitFor();
    await page.keyboard.press('Escape');

    const { total } = await payTakeawayInCash(page, h);
    await fromMoreMenu(page, 'Cash In/Out');
    const cash = page.getByRole('dialog', { name: 'Cash In / Out' });
    await cash.getByRole('button', { name: 'Cash Out' }).click();
    await cash.getByLabel('Amount').fill('20');
    await cash.getByLabel('Reason').selectOption('Tips');
    await cash.getByRole('button', { name: 'Record Cash Out' }).click();
    await cash.waitFor({ state: 'detached' });
    await fromUserMenu(page, 'Close Shift');
    const close = page.getByRole('dialog', { name: 'Close Shift' });
    await close.getByText('Expected Cash in Drawer').waitFor();
    const expected = Math.round((500 + total - 20) * 100) / 100;
    assert.equal(money(await close.getByTestId('expected-cash').innerText()), expected);
    await close.getByText('Cash Out').waitFor();
    assert.match(await close.getByTestId('shift-sales').innerText(), /Total Orders\s+1\n/);

    const closing = close.getByLabel(/^Actual Closing Cash \(/);
    const variance = close.getByTestId('shift-variance');
    for (const [count, suffix] of [
      [expected + 0.004, ' (Balanced)'],
      [expected + 10, ' (Over)'],
      [expected - 10, ' (Short)'],
    ]) {
      await closing.fill(String(Math.round(count * 1000) / 1000));
      assert.ok((await variance.innerText()).endsWith(suffix.trim()), `${count}: ${await variance.innerText()}`);
    }
    await shot(page, 'close-shift-short-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'close-shift-short-1024x768');
    await close.getByLabel('Notes (optional)').fill('  ten short  ');
    await close.getByRole('button', { name: 'Close Shift' }).click();
    await seenToast(page, /^Shift closed\. Variance: -.*10\.00$/);
    await close.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'User menu' }).click();
    await page.getByRole('menuitem', { name: 'Open Shift' }).waitFor();
    await page.keyboard.press('Escape');
    assert.deepEqual(rows(h, 'SELECT status, closing_cash, cash_variance, notes FROM shifts'), [
      { status: 'closed', closing_cash: Math.round((expected - 10) * 1000) / 1000, cash_variance: -10, notes: 'ten short' },
    ]);
    await settled(page);
    assert.equal(await prompt.count(), 0, 'still skipped for this user with no shift open');

    // Another user at the till is asked again.
    await page.keyboard.press('Control+u');
    const change = page.getByRole('dialog', { name: 'Quick Switch User' });
    await change.getByLabel('Switch to User').click();
    await page.getByRole('option', { name: /^Manager/ }).click();
    await change.getByLabel('PIN').fill(PINS.manager);
    await change.getByRole('button', { name: 'Switch User' }).click();
    await change.waitFor({ state: 'detached' });
    await prompt.waitFor();
    assert.equal(await page.evaluate(() => sessionStorage.getItem('shiftPromptDismissed')), null);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });
});
