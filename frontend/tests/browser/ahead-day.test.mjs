// Two business days closed on one calendar date: the first closed early, the second (which that close opened, a day
// ahead of the calendar) sold and closed the same day. The second then lies ahead of the calendar and behind the day
// now open, and every Day End screen reads it, prints it and amends it as a person reads any closed day.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { becomePrimary, chromium, host, runSql, shot, signIn, tillCalls } from './billing-fixture.mjs';

const MENU =
  "INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-ahead', 'Ahead', 99, 1);" +
  "INSERT INTO menu_items (id, category_id, name, price, tax_rate, display_order) VALUES ('a-meal', 'cat-ahead', 'Meal', 200, 5, 1);";

const shown = (iso) => iso.split('-').reverse().join('-');

describe('a day closed ahead of the calendar', () => {
  it('reads, prints and amends on Reports › Day End, its Z-Report History and All Terminals', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU + 'UPDATE settings SET print_preview_enabled = 1 WHERE id = 1;');
    const { page, errors, context } = await signIn(h);
    await becomePrimary(page, h);
    const { ok, order, line, pay } = tillCalls(page, h, 'ahead');
    // A day's sale of `meals` Meals (210 each with its tax) in cash, and the day closed with its drawer counted.
    const sellAndClose = async (meals) => {
      const day = await ok('get_current_business_date', {});
      const id = await order();
      await line(id, 'a-meal', meals);
      await pay(id, meals * 210, 'cash');
      const z = await ok('generate_z_report', { date: day });
      await ok('close_z_report', { date: day, input: { declaredCash: z.expectedCash } });
      return day;
    };
    const first = await sellAndClose(1);
    const ahead = await sellAndClose(2);
    const open = await ok('get_current_business_date', {});
    assert.ok(first < ahead && ahead < open, `${first} < ${ahead} < ${open}`);

    // Reports opens on the day now open; the day before it reads as any closed day.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByLabel('Date', { exact: true }).fill(shown(ahead));
    const summary = page.getByTestId('day-end-summary');
    await summary.getByText('₹400.00').first().waitFor();
    assert.equal(await page.getByText('No data available for this date').count(), 0);
    await shot(page, 'reports-day-end-ahead-day-1280x800');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-day-end-ahead-day-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });

    // Its history row prints and opens its Z, closed, ready to amend.
    const row = page.getByTestId('z-report-history').getByTestId('closed-z-report').filter({ hasText: shown(ahead) });
    await row.getByRole('button', { name: 'Print' }).click();
    const preview = page.getByRole('dialog', { name: 'Z-Report - Thermal Print Preview' });
    await preview.getByText(/Z-?REPORT/i).first().waitFor();
    await page.keyboard.press('Escape');
    await preview.waitFor({ state: 'detached' });
    await row.getByRole('button', { name: 'View / Amend' }).click();
    const dialog = page.getByRole('dialog', { name: `Day-End Settlement — ${shown(ahead)}` });
    const amend = dialog.getByRole('button', { name: 'Amend Cash Declaration' });
    await amend.waitFor();
    assert.equal(await dialog.getByText('No report data available.').count(), 0);
    await shot(page, 'day-end-ahead-day-review-1280x800');
    await amend.click();
    await dialog.getByText('Recount cash by denomination').waitFor();
    await dialog.getByRole('button', { name: 'One more ₹500', exact: true }).click();
    await dialog.getByPlaceholder(/Miscounted/).fill('Recounted the drawer');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'day-end-ahead-day-amend-1024x768');
    await page.setViewportSize({ width: 1280, height: 800 });
    await dialog.getByRole('button', { name: 'Submit Amendment' }).click();
    await row.getByText('Amended 1x').waitFor();
    if (await dialog.isVisible()) await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // All Terminals reads the same day, and its history row prints it.
    await page.getByRole('tab', { name: 'All Terminals' }).click();
    const view = page.getByTestId('consolidated-z-report');
    await view.getByText('Net Received').waitFor();
    assert.equal(await page.getByText('No data available for this date').count(), 0);
    const settled = page.getByTestId('consolidated-z-history').getByTestId('consolidated-settled-day').filter({ hasText: shown(ahead) });
    await settled.getByRole('button', { name: 'Print' }).click();
    const consolidated = page.getByRole('dialog', { name: 'Consolidated Z-Report - Thermal Print Preview' });
    await consolidated.waitFor();
    await shot(page, 'reports-consolidated-ahead-day-print-1280x800');
    await page.keyboard.press('Escape');
    await consolidated.waitFor({ state: 'detached' });
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'reports-consolidated-ahead-day-1024x768');

    assert.equal(await page.getByText('Cannot generate reports for future dates').count(), 0);
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
