// The customer register and the credit (khata) screens against the real program: the
// paged list and its address, the dialogs' checks, the credit settlement sheet, the
// statement with a void and a redirect, and a batch settlement where one payment fails.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, eventually, fromMoreMenu, launchBrowser, mainDatabase, runSql, sqliteTool, startBrowserHost } from './harness.mjs';

const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};
const MANAGER_PIN = '25802';

let chromium;
const hosts = [];

const querySql = (dataDir, sql) => JSON.parse(sqliteTool(mainDatabase(dataDir), sql, { json: true }) || '[]');

async function host() {
  const h = await startBrowserHost({ env: DEMO_ENV });
  hosts.push(h);
  runSql(h.dataDir, 'UPDATE settings SET setup_completed = 1, credit_enabled = 1, default_credit_limit = 5000 WHERE id = 1');
  return h;
}

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  if (browserHostAvailable()) chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop();
});

async function signIn(h, { width = 1280, height = 800 } = {}) {
  const context = await chromium.browser.newContext({ viewport: { width, height } });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${h.base}/`);
  await page.getByTestId('login-screen').waitFor();
  await page.getByLabel('Select User', { exact: true }).click();
  await page.getByRole('option', { name: 'Owner', exact: true }).click();
  await page.getByLabel('PIN', { exact: true }).fill(PINS.owner);
  await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  await page.getByTestId('billing-screen').waitFor();
  return { context, page, errors };
}

const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });

// 500 numbered guests, one seen 45 days ago, one owing 250 with a limit of their own.
function seedRegister(dataDir) {
  runSql(
    dataDir,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 498)
     INSERT INTO customers (id, phone, name, total_orders, total_spent)
       SELECT printf('cust_g%03d', i), printf('9%09d', i), printf('Guest %03d', i), i % 7, i * 10.0 FROM n;
     INSERT INTO customers (id, phone, name, email, total_orders, last_order_at)
       VALUES ('cust_asha', '9811122233', 'Asha Rao', 'asha@example.com', 3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-45 days', '-1 hour'));
     INSERT INTO customers (id, phone, name, credit_balance, credit_limit) VALUES ('cust_ravi', '9822233344', 'Ravi Kumar', 250, 2000);
     INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, created_at)
       VALUES ('tx_ravi', 'cust_ravi', 'charge', 250, 250, '2025-01-01T10:00:00+05:30');`,
  );
}

describe('customers page', () => {
  it('pages, searches, checks and deletes through the address and its dialogs', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    seedRegister(h.dataDir);
    const { page, errors } = await signIn(h);

    await fromMoreMenu(page, 'Customers');
    await page.getByTestId('customers-page').waitFor();
    await page.getByText('(500 total)').waitFor();

    for (const [query, current] of [['page=abc', '1'], ['page=0', '1'], ['page=5', '5']]) {
      await page.goto(`${h.base}/customers?${query}`);
      await page.getByTestId('customer-row').first().waitFor();
      assert.equal(await page.getByTestId('customers-pager').locator('[aria-current="page"]').textContent(), current, query);
    }
    // Page 5 of 10: 1 ... 4 5 6 ... 10.
    const pager = (await page.getByTestId('customers-pager').innerText()).split(/\s+/).filter(Boolean);
    assert.deepEqual(pager, ['1', '...', '4', '5', '6', '...', '10']);
    await shot(page, 'customers-page-1280x800');

    // A page past the last one the address may name is read as page 10000: the list asks from its first row.
    const asked = page.waitForRequest((r) => r.url().endsWith('/__host/invoke/list_customers_paginated') && r.postDataJSON().input.offset === 9999 * 50);
    await page.goto(`${h.base}/customers?page=20000`);
    await asked;
    await page.getByText('No customers found').waitFor();
    await page.goto(`${h.base}/customers?page=5`);
    await page.getByTestId('customer-row').first().waitFor();

    // A search replaces the address's page with 1 and finds the guest seen 45 days ago.
    await page.getByPlaceholder('Search by name or phone...').fill('Asha');
    await page.waitForURL(/search=Asha/);
    assert.match(page.url(), /page=1(&|$)/);
    const asha = page.getByTestId('customer-row').filter({ hasText: 'Asha Rao' });
    await asha.waitFor();
    assert.match(await asha.innerText(), /981 112 2233[\s\S]*1 month ago/);
    assert.equal(await page.getByTestId('customers-pager').count(), 0);

    // The dialog's checks in order: name, then the phone's length and first digit.
    await page.getByRole('button', { name: 'Add Customer' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('New Customer').waitFor();
    await dialog.getByText('By saving this customer, you confirm they consent to data storage as per our privacy policy (DPDP Act compliant).').waitFor();
    await dialog.getByRole('button', { name: 'Save Customer' }).click();
    await dialog.getByText('Name is required').waitFor();
    await dialog.getByPlaceholder('Customer name').fill('Neha Jain');
    await dialog.getByPlaceholder('9876543210').fill('98-76 5');
    assert.equal(await dialog.getByPlaceholder('9876543210').inputValue(), '98765');
    await dialog.getByRole('button', { name: 'Save Customer' }).click();
    await dialog.getByText('Phone must be 10 digits').waitFor();
    await dialog.getByPlaceholder('9876543210').fill('5876543210');
    await dialog.getByRole('button', { name: 'Save Customer' }).click();
    await dialog.getByText('Phone must start with 6, 7, 8, or 9').waitFor();
    await dialog.getByPlaceholder('9876543210').fill('7876543210');
    await dialog.getByRole('button', { name: 'Save Customer' }).click();
    await page.getByText('Customer created successfully').waitFor();
    await eventually(() => assert.equal(querySql(h.dataDir, "SELECT name FROM customers WHERE phone = '7876543210'")[0]?.name, 'Neha Jain'));

    // Ravi owes 250: the delete dialog explains and keeps its button disabled.
    await page.getByPlaceholder('Search by name or phone...').fill('Ravi');
    const ravi = page.getByTestId('customer-row').filter({ hasText: 'Ravi Kumar' });
    await ravi.waitFor();
    await ravi.getByRole('button', { name: 'Delete customer' }).click();
    await page.getByText(/Outstanding credit balance: .*250\.00 \(customer owes\)/).waitFor();
    await page.getByText('Settle the balance before deleting this customer.').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Yes, Delete Customer' }).isDisabled());
    await shot(page, 'customers-delete-blocked-1280x800');
    await page.getByRole('button', { name: 'Cancel' }).click();

    // Back to the default limit: the command gets no limit and the column becomes NULL.
    await ravi.getByRole('button', { name: 'Edit customer' }).click();
    await page.getByText('Credit Account (Khata)').waitFor();
    await page.getByText('Phone number cannot be changed').waitFor();
    await page.getByRole('switch', { name: /Use default limit/ }).click();
    await page.getByRole('button', { name: 'Save Changes' }).click();
    await page.getByText('Customer updated successfully').waitFor();
    await eventually(() => assert.equal(querySql(h.dataDir, "SELECT credit_limit FROM customers WHERE id = 'cust_ravi'")[0].credit_limit, null));

    await ravi.getByRole('button', { name: 'View details' }).click();
    await page.getByText('Customer Details').waitFor();
    await page.getByText('No orders found').waitFor();
    await page.keyboard.press('Escape');

    await page.setViewportSize({ width: 1024, height: 768 });
    await page.getByPlaceholder('Search by name or phone...').fill('');
    await page.getByText('(501 total)').waitFor();
    await shot(page, 'customers-page-1024x768');
    assert.deepEqual(errors, []);
  });
});

// Meera owes 1200 on a limit of 1000; Arjun and Kiran owe smaller sums. The
// rows are stamped in the first minutes of today's date at +05:30, which is
// always before now, so that whatever the test writes later sorts after them.
function seedAccounts(dataDir) {
  const today = new Date().toISOString().slice(0, 10);
  runSql(
    dataDir,
    `INSERT INTO customers (id, phone, name, credit_balance, credit_limit) VALUES ('cust_meera', '9833344455', 'Meera Shah', 1200, 1000);
     INSERT INTO customers (id, phone, name, credit_balance) VALUES ('cust_arjun', '9844455566', 'Arjun Nair', 100);
     INSERT INTO customers (id, phone, name, credit_balance) VALUES ('cust_kiran', '9855566677', 'Kiran Das', 300);
     INSERT INTO customers (id, phone, name, credit_balance) VALUES ('cust_farah', '9866677788', 'Farah Ali', -120);
     INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, created_at) VALUES
       ('tx_m1', 'cust_meera', 'charge', 1000, 1000, '${today}T00:00:00+05:30'),
       ('tx_m2', 'cust_meera', 'charge', 450, 1450, '${today}T00:10:00+05:30'),
       ('tx_m3', 'cust_meera', 'reversal', -50, 1400, '${today}T00:20:00+05:30'),
       ('tx_m4', 'cust_meera', 'payment', -200, 1200, '${today}T00:30:00+05:30'),
       ('tx_a1', 'cust_arjun', 'charge', 100, 100, '${today}T00:00:00+05:30'),
       ('tx_k1', 'cust_kiran', 'charge', 300, 300, '${today}T00:00:00+05:30'),
       ('tx_f1', 'cust_farah', 'adjustment', -120, -120, '${today}T00:00:00+05:30');`,
  );
}

describe('credit screens', () => {
  it('shows an account over its limit, voids with a redirect, and settles a batch with one failure', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    seedAccounts(h.dataDir);
    const { page, errors } = await signIn(h);
    const token = await page.evaluate(async () => {
      const store = await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|load', { path: '.auth.dat' });
      return (await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|get', { rid: store, key: 'auth' })).token;
    });
    const set = await page.evaluate(([tk, pin]) => window.__TAVOLYN_BRIDGE__.invoke('update_manager_pin', { token: tk, newPin: pin }), [token, MANAGER_PIN]);
    assert.equal(set, true);

    await fromMoreMenu(page, 'Credit / Khata');
    const sheet = page.getByTestId('credit-settlement');
    await sheet.getByText('Credit Settlement (Khata)').waitFor();
    await sheet.getByPlaceholder('Search customer (phone/name)...').fill('Meera');
    await sheet.getByRole('option', { name: /Meera Shah/ }).click();
    const account = sheet.getByTestId('credit-account');
    await account.waitFor();
    const accountText = await account.innerText();
    assert.match(accountText, /Outstanding\s+₹1,200\.00/);
    assert.match(accountText, /Credit Limit\s+₹1,000\.00/);
    assert.match(accountText, /Over Limit By\s+₹200\.00/);
    assert.match(accountText, /100% utilized — over limit/);
    assert.equal(await sheet.getByTestId('credit-utilisation-bar').getAttribute('data-band'), 'red');

    // Up to the balance plus 0.01 may be paid.
    const amount = sheet.getByLabel('Amount');
    await amount.fill('1200.02');
    assert.ok(await sheet.getByRole('button', { name: /^Record Payment - / }).isDisabled());
    await amount.fill('1200.01');
    assert.ok(await sheet.getByRole('button', { name: /^Record Payment - / }).isEnabled());
    await amount.fill('');
    await sheet.getByText('No transactions yet').waitFor({ state: 'detached' });
    assert.match(await sheet.getByTestId('credit-transactions').innerText(), /charge/i);
    await shot(page, 'credit-settlement-1280x800');

    // The statement: a reversal has no void button; voiding the 450 charge into Arjun's account.
    await sheet.getByRole('button', { name: 'View Statement' }).click();
    const statement = page.getByTestId('credit-statement');
    await statement.getByText('Closing Balance').waitFor();
    const rows = statement.getByTestId('statement-row');
    await rows.first().waitFor();
    assert.equal(await rows.count(), 4);
    const reversal = rows.filter({ hasText: /reversal/i });
    assert.equal(await reversal.getByRole('button', { name: 'Void transaction' }).count(), 0);
    const charge450 = rows.filter({ hasText: '450.00' });
    await charge450.getByRole('button', { name: 'Void transaction' }).click();
    const panel = statement.getByTestId('void-panel');
    await panel.getByLabel('Manager PIN').fill('12ab345678');
    assert.equal(await panel.getByLabel('Manager PIN').inputValue(), '123456');
    await panel.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await panel.getByLabel('Reason (optional)').fill('billed to the wrong guest');
    await panel.getByPlaceholder('Search customer (phone/name)...').fill('Arjun');
    await panel.getByRole('option', { name: /Arjun Nair/ }).click();
    await panel.getByText('Redirect to:').waitFor();
    await shot(page, 'credit-void-panel-1280x800');
    await panel.getByRole('button', { name: 'Void & Redirect' }).click();
    await page.getByText('Transaction voided and redirected to Arjun Nair').waitFor();
    await eventually(() => {
      const [m, a] = querySql(h.dataDir, "SELECT credit_balance AS b FROM customers WHERE id IN ('cust_meera', 'cust_arjun') ORDER BY id DESC");
      assert.deepEqual([m.b, a.b], [750, 550]);
    });
    await statement.locator('[data-testid="statement-row"][data-voided="true"]').first().waitFor();
    assert.match(await statement.innerText(), /Closing Balance\s+₹750\.00/);
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'credit-statement-1024x768');
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1280, height: 800 });

    // A batch of three where Arjun's payment is refused by the ledger.
    runSql(h.dataDir, "CREATE TRIGGER refuse_arjun BEFORE INSERT ON credit_transactions WHEN NEW.customer_id = 'cust_arjun' AND NEW.transaction_type = 'payment' BEGIN SELECT RAISE(ABORT, 'ledger closed'); END");
    await sheet.getByRole('button', { name: 'Remove customer' }).click();
    await sheet.getByRole('button', { name: 'Batch Settle All Accounts' }).click();
    const batch = page.getByTestId('batch-settlement');
    await batch.getByTestId('batch-row').nth(2).waitFor();
    await batch.getByRole('button', { name: 'Select All' }).click();
    await batch.getByText('3 customers selected').waitFor();
    await batch.getByRole('button', { name: /^Settle 3 Accounts — ₹1,600\.00$/ }).click();
    const confirm = page.getByRole('alertdialog').or(page.getByRole('dialog').filter({ hasText: 'Confirm Bulk Settlement' }));
    await confirm.getByText('This will record 3 payments totalling ₹1,600.00 via cash. This action cannot be undone.').waitFor();
    await shot(page, 'credit-batch-confirm-1280x800');
    await confirm.getByRole('button', { name: 'Confirm & Settle' }).click();
    await page.getByText('2 payments recorded, 1 failed').waitFor();
    await batch.getByText(/Failed to record credit payment: ledger closed/).waitFor();
    assert.equal(await batch.getByRole('checkbox').count(), 0, 'no row is offered again');
    await shot(page, 'credit-batch-done-1280x800');
    await eventually(() =>
      assert.deepEqual(
        querySql(h.dataDir, 'SELECT id, credit_balance AS b FROM customers ORDER BY id').map((r) => [r.id, r.b]),
        [['cust_arjun', 550], ['cust_farah', -120], ['cust_kiran', 0], ['cust_meera', 0]],
      ),
    );
    // Escape closes what is on top: the confirmation when it is still open, then the sheet.
    for (let i = 0; i < 3 && (await batch.count()); i += 1) {
      await page.keyboard.press('Escape');
      await batch.waitFor({ state: 'detached', timeout: 2000 }).catch(() => undefined);
    }
    assert.equal(await batch.count(), 0, 'the batch sheet closes');

    // A settled account shows neither the payment box nor the refund box.
    await sheet.getByPlaceholder('Search customer (phone/name)...').fill('Kiran');
    await sheet.getByRole('option', { name: /Kiran Das/ }).click();
    await account.waitFor();
    await sheet.getByRole('button', { name: 'View Statement' }).waitFor();
    assert.equal(await sheet.getByText('Record Payment', { exact: true }).count(), 0);
    assert.equal(await sheet.getByText('Credit Due to Customer').count(), 0);
    await sheet.getByRole('button', { name: 'Remove customer' }).click();

    // The dashboard's panel: balances owed with their payment ages, and the refund owed.
    await page.keyboard.press('Escape');
    await page.goto(`${h.base}/dashboard`);
    const panel2 = page.getByTestId('outstanding-credit-panel');
    await panel2.getByText('Arjun Nair').waitFor();
    const panelText = await panel2.innerText();
    assert.match(panelText, /Outstanding Credit \(Khata\)\s+₹550\.00/);
    assert.match(panelText, /No payments/);
    assert.match(panelText, /Refunds Owed\s+₹120\.00/);
    assert.doesNotMatch(panelText, /Kiran Das|Meera Shah/);
    await shot(page, 'credit-dashboard-panel-1280x800');

    // The Reports screen (F9 from billing), its Credit tab: today's movement and what is owed now.
    await page.goto(`${h.base}/`);
    await page.getByTestId('billing-screen').waitFor();
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'More' }).click();
    await page.getByRole('tab', { name: 'Credit' }).click();
    const creditReport = page.getByTestId('credit-report');
    await creditReport.waitFor();
    const reportText = await creditReport.innerText();
    assert.match(reportText, /Total Outstanding\s+₹550\.00/);
    assert.match(reportText, /Top Debtors[\s\S]*Arjun Nair/);
    await shot(page, 'credit-report-tab-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'credit-report-tab-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // A refund owed is settled by a manager-approved adjustment.
    await page.goto(`${h.base}/`);
    await page.getByTestId('billing-screen').waitFor();
    await fromMoreMenu(page, 'Credit / Khata');
    await sheet.getByPlaceholder('Search customer (phone/name)...').fill('Farah');
    await sheet.getByRole('option', { name: /Farah Ali/ }).click();
    await sheet.getByText('Credit Due to Customer').waitFor();
    await sheet.getByText('This customer is owed ₹120.00. Use Balance Adjustment to settle.').waitFor();
    assert.match(await account.innerText(), /Refund Owed\s+₹120\.00/);
    assert.equal(await sheet.getByText('Record Payment', { exact: true }).count(), 0);
    await sheet.getByRole('button', { name: 'Balance Adjustment' }).click();
    const adjust = sheet.getByTestId('balance-adjustment');
    await adjust.getByLabel('Adjustment Amount').fill('120');
    await adjust.getByLabel('Notes (optional)').fill('cash refund handed over');
    await adjust.getByLabel('Manager PIN').fill('1111');
    await adjust.getByRole('button', { name: 'Apply Adjustment' }).click();
    await page.getByText('Invalid manager PIN').waitFor();
    await adjust.getByLabel('Manager PIN').fill(MANAGER_PIN);
    await shot(page, 'credit-adjustment-1280x800');
    await adjust.getByRole('button', { name: 'Apply Adjustment' }).click();
    await page.getByText('Balance adjusted. New balance: ₹0.00').waitFor();
    await eventually(() => assert.equal(querySql(h.dataDir, "SELECT credit_balance AS b FROM customers WHERE id = 'cust_farah'")[0].b, 0));
    await sheet.getByText('Credit Due to Customer').waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  });
});
