// Reconciling a gateway's settlement on screen against the real program: the fee rate,
// networks and thresholds kept in Settings > Payments, and a day of four card payments
// checked as the figures are typed, saved over its warning, disputed and deleted.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, querySql, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu, fromUserMenu, seenToast, watchCalls } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
const today = (d = new Date()) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));

/** Paid orders of the day with one payment each. */
function seedPayments(h, payments) {
  const date = today();
  payments.forEach(([method, gateway, amount], i) => {
    runSql(
      h.dataDir,
      `INSERT INTO orders (id, order_number, order_type, status, business_date, grand_total) VALUES ('o${i}', 'T-${i}', 'takeaway', 'paid', '${date}', ${amount});` +
        `INSERT INTO payments (id, order_id, amount, payment_method, status, gateway_name) VALUES ('p${i}', 'o${i}', ${amount}, '${method}', 'completed', ${gateway === null ? 'NULL' : `'${gateway}'`});`,
    );
  });
}

async function openPaymentsSettings(page) {
  await fromUserMenu(page, 'Settings');
  const dialog = page.getByTestId('settings-dialog');
  await dialog.getByTestId('settings-section-list').getByRole('button', { name: 'Payments', exact: true }).click();
  const section = dialog.getByRole('region', { name: 'Payments' });
  await section.getByRole('heading', { name: 'Payments', exact: true }).waitFor();
  return { dialog, section };
}

describe('settlement and payment settings screens', () => {
  it('keeps thresholds, card networks and gateway rates with their checks', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    seedPayments(h, [['upi', 'PhonePe', 120], ['card', 'HDFC', 250]]);
    const { page, errors, context } = await signIn(h);
    const { section } = await openPaymentsSettings(page);

    // Thresholds: the limits at 100, a blank field is not a number.
    const fee = section.getByLabel('Fee Warning Threshold (%)').first();
    const save = section.getByRole('button', { name: 'Save Thresholds' });
    assert.equal(await fee.inputValue(), '5');
    assert.equal(await save.isDisabled(), true, 'nothing changed yet');
    for (const [text, refusal] of [
      ['100.5', 'Threshold values cannot exceed 100%.'],
      ['', 'All threshold values must be non-negative numbers.'],
      ['-1', 'All threshold values must be non-negative numbers.'],
    ]) {
      await fee.fill(text);
      await save.click();
      await seenToast(page, refusal);
    }
    await fee.fill('100');
    await save.click();
    await seenToast(page, 'Payment settings saved.');
    await eventually(() => assert.deepEqual(rows(h, 'SELECT settlement_fee_warn_pct_direct AS f FROM settings'), [{ f: 100 }]));
    await eventually(async () => assert.equal(await save.isDisabled(), true));

    // Card networks: trimmed and lower-cased, a repeat in any case refused, never the last one removed.
    const networks = section.getByRole('list', { name: 'Card networks' });
    const entry = section.getByPlaceholder('e.g. discover');
    assert.equal(await section.getByRole('button', { name: 'Add', exact: true }).isDisabled(), true, 'Add waits for a name');
    await entry.fill('  DisCover ');
    await page.keyboard.press('Enter');
    await networks.getByText('discover', { exact: true }).waitFor();
    assert.equal(await entry.inputValue(), '');
    await entry.fill(' DISCOVER');
    await section.getByRole('button', { name: 'Add', exact: true }).click();
    await seenToast(page, '"discover" is already in the list.');
    assert.deepEqual(rows(h, 'SELECT card_networks AS n FROM settings'), [{ n: 'visa,mastercard,rupay,amex,other,discover' }]);
    runSql(h.dataDir, "UPDATE settings SET card_networks = 'visa,rupay' WHERE id = 1");
    await page.reload();
    const again = await openPaymentsSettings(page);
    await again.section.getByRole('button', { name: 'Remove rupay' }).click();
    await again.section.getByRole('list', { name: 'Card networks' }).getByText('rupay').waitFor({ state: 'detached' });
    await again.section.getByRole('button', { name: 'Remove visa' }).click();
    await seenToast(page, 'At least one card network is required.');
    assert.deepEqual(rows(h, 'SELECT card_networks AS n FROM settings'), [{ n: 'visa' }]);

    // Rates: none yet, then the dialog's checks and a card rate for one network.
    const s = again.section;
    await s.getByText('No gateway rates configured. Add one below or use Auto-Detect.').waitFor();
    await s.getByRole('button', { name: 'Add Gateway Rate' }).click();
    const rate = page.getByRole('dialog', { name: 'Add Gateway Rate' });
    assert.deepEqual(await rate.getByLabel('Card Network (optional)').locator('option').allTextContents(), ['Default (all networks)', 'visa']);
    await rate.getByLabel('Gateway Name (optional)').fill('  HDFC ');
    for (const [percent, perTxn, refusal] of [
      ['100.01', '0', 'MDR must be between 0 and 100.'],
      ['', '0', 'MDR must be between 0 and 100.'],
      ['1.8', '-0.5', 'Per-transaction fee must be non-negative.'],
    ]) {
      await rate.getByLabel('MDR / Commission (%)').fill(percent);
      await rate.getByLabel('Per-Transaction Fee').fill(perTxn);
      await rate.getByRole('button', { name: 'Save' }).click();
      await seenToast(page, refusal);
    }
    await rate.getByLabel('Per-Transaction Fee').fill('0.5');
    await rate.getByLabel('Card Network (optional)').selectOption('visa');
    await shot(page, 'settings-rate-dialog-1280x800');
    await rate.getByRole('button', { name: 'Save' }).click();
    await seenToast(page, 'Gateway rate added.');
    await rate.waitFor({ state: 'detached' });
    assert.deepEqual(rows(h, 'SELECT payment_method, gateway_name, rate_percent, per_txn_fee, card_network FROM gateway_rates'), [
      { payment_method: 'card', gateway_name: 'HDFC', rate_percent: 1.8, per_txn_fee: 0.5, card_network: 'visa' },
    ]);

    // Auto-detect adds the unrated UPI gateway once; the card gateway already has a rate.
    await s.getByRole('button', { name: 'Auto-Detect from Payments' }).click();
    await seenToast(page, 'Added 1 gateway rate.');
    const upi = s.getByTestId('rate-row').filter({ hasText: 'PhonePe' });
    await upi.getByText('Not configured').waitFor();
    await s.getByRole('button', { name: 'Auto-Detect from Payments' }).click();
    await seenToast(page, 'All common rates are already configured.');
    assert.match(await s.getByTestId('rate-row').filter({ hasText: 'HDFC' }).innerText(), /Card\s+HDFC\s+visa\s+1\.8%\s+0\.50/);
    await shot(page, 'settings-payments-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'settings-payments-1024x768');

    // Editing changes only the fees; deleting asks first.
    await upi.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Gateway Rate' });
    assert.equal(await edit.getByLabel('Payment Method').count(), 0, 'the method of a rate stays');
    await edit.getByLabel('MDR / Commission (%)').fill('0.4');
    await edit.getByRole('button', { name: 'Save' }).click();
    await seenToast(page, 'Gateway rate updated.');
    await upi.getByText('0.4%').waitFor();
    const asked = [];
    page.on('dialog', (d) => {
      asked.push(d.message());
      void d.accept();
    });
    await upi.getByRole('button', { name: 'Delete' }).click();
    await seenToast(page, 'Gateway rate deleted.');
    assert.deepEqual(asked, ['Delete rate for upi / PhonePe?']);
    assert.deepEqual(rows(h, "SELECT is_active FROM gateway_rates WHERE gateway_name = 'PhonePe'"), [{ is_active: 0 }]);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('reconciles a day of card payments: live validation, the acknowledged save, dispute and delete', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    seedPayments(h, [['card', 'HDFC', 250], ['card', 'HDFC', 250], ['card', 'HDFC', 250], ['card', 'HDFC', 250], ['upi', null, 120]]);
    runSql(h.dataDir, "INSERT INTO gateway_rates (id, payment_method, gateway_name, rate_percent, per_txn_fee) VALUES ('r1', 'card', 'HDFC', 1.8, 0.5)");
    const { page, errors, context } = await signIn(h);
    const validations = watchCalls(page, 'validate_settlement');
    const records = watchCalls(page, 'record_settlement');
    await fromMoreMenu(page, 'Reports');
    await page.getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tab', { name: 'Settle' }).click();
    const panel = page.getByTestId('settle-panel');
    const line = panel.getByTestId('settle-line').filter({ hasText: 'HDFC' });
    assert.match(await line.innerText(), /Card\s+HDFC\s+4\s+.*1,000\.00\s+-\s+-\s+No rate\s+-\s+Pending/);
    assert.deepEqual(await line.getByRole('button').allTextContents(), ['Record']);

    assert.deepEqual(await panel.getByLabel('Gateway').locator('option').allTextContents(), ['All Gateways', 'HDFC']);

    // Without a rate the dialog says where to add one; a settled amount above the POS total is an error-level warning.
    const upi = panel.getByTestId('settle-line').filter({ hasText: 'Upi' });
    await upi.getByRole('button', { name: 'Record' }).click();
    const bare = page.getByRole('dialog', { name: 'Record Settlement' });
    await bare.getByLabel('Settled Amount (received in bank)').fill('130');
    await bare.getByText('No rate configured for upi — add one in Settings > Payments.').waitFor();
    assert.equal(await bare.locator('li[data-code]').evaluateAll((ls) => ls.map((l) => l.dataset.code).join()), 'SETTLED_EXCEEDS_POS,TOTAL_EXCEEDS_POS,LARGE_DIFFERENCE');
    assert.match(await bare.getByTestId('settlement-difference').innerText(), /-₹10\.00/);
    await bare.getByRole('button', { name: 'Cancel' }).click();
    await bare.waitFor({ state: 'detached' });
    validations.length = 0;

    await line.getByRole('button', { name: 'Record' }).click();
    const dialog = page.getByRole('dialog', { name: 'Record Settlement' });
    await dialog.getByText('Transactions: 4').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Save Settlement' }).isDisabled(), true, 'nothing to save without a settled amount');
    await dialog.getByLabel('Settled Amount (received in bank)').pressSequentially('900', { delay: 60 });
    await dialog.getByLabel('Gateway Fees').fill('10');
    await dialog.getByText(/^Unexplained discrepancy of 90\.00 \(9\.0% of POS amount\) — threshold for card\/UPI\/wallet is 2\.0%\.$/).waitFor();
    // The figures shown answer the last change, so every call of the pause has been made.
    const expected = dialog.getByTestId('expected-fees');
    await eventually(async () =>
      assert.match(await expected.innerText(), /Expected Fees\s+₹20\.00[\s\S]*Rate: \(default rate\)[\s\S]*1\.8% of ₹1,000\.00 = ₹18\.00[\s\S]*4 txns x ₹0\.50 = ₹2\.00[\s\S]*Fee Deviation\s+₹10\.00 under/),
    );
    // Three keystrokes and one change of the fees within the pause: one call, with the last figures.
    assert.equal(validations.length, 1, JSON.stringify(validations));
    assert.deepEqual(validations[0].input, { settlementDate: today(), paymentMethod: 'card', gatewayName: 'HDFC', settledAmount: 900, gatewayFees: 10 });
    assert.match(await dialog.getByTestId('settlement-difference').innerText(), /Difference\s+₹90\.00/);
    await dialog.getByLabel('Bank Reference (optional)').fill('  UTR-77 ');
    await shot(page, 'record-settlement-1280x800');

    // Saving over a warning stops at the warnings view and writes nothing.
    await dialog.getByRole('button', { name: 'Save Settlement' }).click();
    await dialog.getByText('The following warnings were raised. Please review before saving.').waitFor();
    assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM settlement_records')[0].n, 0);
    const anyway = dialog.getByRole('button', { name: 'Save Anyway' });
    assert.equal(await anyway.isDisabled(), true, 'not until the box is ticked');
    await dialog.getByLabel('I have verified these values are correct and want to save anyway.').check();
    await shot(page, 'record-settlement-warnings-1280x800');
    await anyway.click();
    await seenToast(page, 'Settlement recorded successfully.');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(records.map((r) => r.input.warningsAcknowledged), [null, ['LARGE_DIFFERENCE']]);
    assert.equal(records[1].input.bankReference, 'UTR-77');
    assert.deepEqual(rows(h, 'SELECT settled_amount, gateway_fees, difference, status, bank_reference, warnings_acknowledged, expected_fees FROM settlement_records'), [
      { settled_amount: 900, gateway_fees: 10, difference: 90, status: 'settled', bank_reference: 'UTR-77', warnings_acknowledged: '["LARGE_DIFFERENCE"]', expected_fees: 20 },
    ]);

    // The settled line: its figures, the flag, and the actions of a settled line.
    await line.getByText('Settled').waitFor();
    assert.match(await line.innerText(), /1,000\.00\s+₹900\.00\s+₹10\.00\s+₹20\.00\s+₹90\.00\s+Settled/);
    await line.getByLabel('Saved with warnings').waitFor();
    assert.deepEqual(await line.getByRole('button').allTextContents(), ['Edit', 'Mark as Disputed', 'Delete']);
    await panel.getByRole('button', { name: 'Flagged (1)' }).click();
    await panel.getByTestId('settle-line').filter({ hasText: 'Upi' }).waitFor({ state: 'detached' });
    assert.equal(await panel.getByTestId('settle-line').count(), 1, 'only the line saved over warnings');
    assert.match(await panel.getByTestId('settle-card').filter({ hasText: 'Discrepancy' }).innerText(), /₹90\.00\s+1 flagged/);
    await shot(page, 'settle-panel-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'settle-panel-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await panel.getByRole('button', { name: 'Flagged (1)' }).click();
    await panel.getByTestId('settle-line').filter({ hasText: 'Upi' }).waitFor();

    await line.getByRole('button', { name: 'Mark as Disputed' }).click();
    await seenToast(page, 'Marked as disputed.');
    await line.getByText('Disputed').waitFor();
    assert.deepEqual(await line.getByRole('button').allTextContents(), ['Edit', 'Delete']);
    // The status filter asks the program again; pending now leaves only the UPI line.
    await panel.getByLabel('Status').selectOption('Pending');
    await panel.getByTestId('settle-line').filter({ hasText: 'Upi' }).waitFor();
    await line.waitFor({ state: 'detached' });
    await panel.getByLabel('Payment Method').selectOption('Card');
    await panel.getByText('No digital payments found in this date range.').waitFor();
    await panel.getByLabel('Payment Method').selectOption('All Methods');
    await panel.getByLabel('Status').selectOption('All Statuses');
    await line.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Settlement' });
    assert.equal(await edit.getByLabel('Settled Amount (received in bank)').inputValue(), '900');
    assert.equal(await edit.getByLabel('Status').inputValue(), 'disputed');
    await edit.getByRole('button', { name: 'Cancel' }).click();
    await line.getByRole('button', { name: 'Delete' }).click();
    await seenToast(page, 'Settlement record deleted.');
    await line.getByText('Pending').waitFor();
    assert.equal(rows(h, 'SELECT COUNT(*) AS n FROM settlement_records')[0].n, 0);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });
});
