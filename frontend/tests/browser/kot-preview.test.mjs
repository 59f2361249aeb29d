// With print previews on (the default), a KOT's ticket text is shown before it is printed.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addOnTable, chromium, host, querySql, shot, signIn } from './billing-fixture.mjs';
import { seenToast } from './harness.mjs';

describe('KOT preview', () => {
  it('shows the new ticket after F5 and reports a print without a printer', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await addOnTable(page, 'T1', 'Veg Spring Roll');
    await page.getByTestId('cart-line').first().waitFor();
    await page.keyboard.press('F5');
    const kot = page.getByRole('dialog', { name: /^KOT Preview - / });
    await kot.waitFor();
    const number = JSON.parse(querySql(h.dataDir, 'SELECT kot_number FROM kots'))[0].kot_number;
    assert.equal(await kot.getByRole('heading').textContent(), `KOT Preview - ${number}`);
    const text = await kot.locator('pre').textContent();
    assert.match(text, /Veg Spring Roll/);
    assert.match(text, /T1/);
    await page.getByTestId('cart-panel').getByText(/KOT Sent/).waitFor();
    await shot(page, 'billing-kot-preview-1280x800');

    await kot.getByRole('button', { name: 'Print' }).click();
    await seenToast(page, 'KOT printer is not set up. Configure it in Settings → Printer.');
    await kot.waitFor({ state: 'detached' });
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 400')), []);
    await context.close();
  });
});
