// The payout reconciliation sheet against the real program: a platform's report chosen
// under another platform's name, its rows checked before import, the date range asked for,
// then the session created, imported and matched, and its detail opened.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, querySql as queryText, runSql, shot, signIn } from './billing-fixture.mjs';
import { fromMoreMenu } from './harness.mjs';

// Two orders the POS took from the platform, and a third line whose payout is negative.
const REPORT = [
  'Order ID,Order Date,Order Value,Commission,TCS,TDS,Net Payout',
  'ZR-1,2026-03-02,500.00,50.00,0,0,450.00',
  'ZR-2,2026-03-03,"₹ 1,000.00",200.00,2.50,5.00,792.50',
  'ZR-3,2026-03-03,300.00,60.00,0,0,-5.00',
].join('\r\n');

const querySql = (dataDir, sql) => JSON.parse(queryText(dataDir, sql) || '[]');

describe('payout reconciliation', () => {
  for (const viewport of [
    { width: 1280, height: 800 },
    { width: 1024, height: 768 },
  ]) {
    it(`imports a detected report and opens its matched detail at ${viewport.width}x${viewport.height}`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      runSql(
        h.dataDir,
        `INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at) VALUES
           ('pr-o1', 'PR-1', 'delivery', 'completed', 500.80, '2026-03-02', '2026-03-02 12:00:00'),
           ('pr-o2', 'PR-2', 'delivery', 'completed', 1000, '2026-03-03', '2026-03-03 12:00:00');
         INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission, business_date) VALUES
           ('pr-ao1', 'pr-o1', 'zomato', 'ZR-1', 'delivered', 50, '2026-03-02'),
           ('pr-ao2', 'pr-o2', 'zomato', 'ZR-2', 'delivered', 200, '2026-03-03');`,
      );
      const { page, errors } = await signIn(h, viewport);
      const tag = `payout-recon-${viewport.width}`;

      await fromMoreMenu(page, 'Aggregator Recon');
      const sheet = page.getByRole('dialog', { name: 'Aggregator Reconciliation' });
      await sheet.getByText('No reconciliations found').waitFor();
      await sheet.getByRole('button', { name: 'New Reconciliation' }).click();
      const wizard = page.getByRole('dialog', { name: 'New Reconciliation' });
      await wizard.getByLabel('Platform').selectOption('swiggy');
      await wizard.getByText('Click or drag a CSV file here').waitFor();
      await shot(page, `${tag}-upload`);

      await wizard.locator('input[type="file"]').setInputFiles({ name: 'zomato-march.csv', mimeType: 'text/csv', buffer: Buffer.from(REPORT) });
      await page.getByText('Auto-detected platform: zomato').waitFor();
      await eventually(async () => {
        assert.equal(await wizard.getByTestId('preview-valid-rows').innerText(), '2');
        assert.equal(await wizard.getByTestId('preview-skipped-rows').innerText(), '1');
      });
      await wizard.getByRole('cell', { name: 'ZR-2' }).waitFor();
      await shot(page, `${tag}-preview`);

      // Without dates nothing is sent.
      const importButton = wizard.getByRole('button', { name: 'Import & Run Matching' });
      await importButton.click();
      await page.getByText('Please select a date range before importing.').waitFor();
      assert.equal(querySql(h.dataDir, 'SELECT COUNT(*) AS n FROM aggregator_reconciliations')[0].n, 0);

      // The step's own Back, after the sheet's (which leaves the wizard).
      await wizard.getByRole('button', { name: 'Back' }).last().click();
      assert.equal(await wizard.getByLabel('Platform').inputValue(), 'zomato', 'the selection follows the file');
      await wizard.getByText('zomato-march.csv').waitFor();
      await wizard.getByLabel('Start Date').fill('2026-03-01');
      await wizard.getByLabel('End Date').fill('2026-03-31');
      await wizard.locator('input[type="file"]').setInputFiles({ name: 'zomato-march.csv', mimeType: 'text/csv', buffer: Buffer.from(REPORT) });
      await wizard.getByRole('button', { name: 'Import & Run Matching' }).click();

      const detail = page.getByRole('dialog', { name: 'Reconciliation Details' });
      await detail.getByText('Zomato · 2026-03-01 – 2026-03-31').waitFor();
      await eventually(async () => assert.equal(await detail.getByTestId('recon-card-Matched').innerText(), '2'));
      assert.equal(await detail.getByText('2 of 2 rows').count(), 1);
      assert.equal(await detail.getByRole('button', { name: 'Fix' }).count(), 0, 'a matched result has nothing to fix');
      await detail.getByRole('button', { name: 'Link to Settlement' }).waitFor();
      await shot(page, `${tag}-detail`);

      const rows = querySql(h.dataDir, 'SELECT platform_order_id, row_number, raw_data, order_date FROM aggregator_payout_rows ORDER BY row_number');
      assert.deepEqual(
        rows.map((r) => [r.platform_order_id, r.row_number, r.order_date]),
        [
          ['ZR-1', 1, '2026-03-02'],
          ['ZR-2', 2, '2026-03-03'],
        ],
      );
      assert.deepEqual(JSON.parse(rows[1].raw_data), {
        'Order ID': 'ZR-2',
        'Order Date': '2026-03-03',
        'Order Value': '₹ 1,000.00',
        Commission: '200.00',
        TCS: '2.50',
        TDS: '5.00',
        'Net Payout': '792.50',
      });
      const [session] = querySql(h.dataDir, 'SELECT platform, filename, status, matched_count, total_rows FROM aggregator_reconciliations');
      assert.deepEqual(session, { platform: 'zomato', filename: 'zomato-march.csv', status: 'matched', matched_count: 2, total_rows: 2 });

      // Back to the history, which lists the session.
      await detail.getByRole('button', { name: 'Back' }).click();
      const history = page.getByRole('dialog', { name: 'Aggregator Reconciliation' });
      await history.getByRole('cell', { name: '2/2' }).waitFor();
      await history.getByText('None').waitFor();
      assert.deepEqual(errors, []);
    });
  }
});
