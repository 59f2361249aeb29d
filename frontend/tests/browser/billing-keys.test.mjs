// The billing screen's remaining keys: F1 help, Alt+Left/Right over the categories, F7 dashboard.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, host, shot, signIn } from './billing-fixture.mjs';

const selected = (page) => page.getByRole('navigation', { name: 'Categories' }).locator('button.bg-primary').textContent();

describe('billing screen keys', () => {
  it('shows the help by F1, steps through categories by Alt+arrows and opens the dashboard by F7', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h, { width: 1024, height: 768 });
    await page.keyboard.press('F1');
    const help = page.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    for (const group of ['Global', 'Order Type', 'Navigation', 'Cart', 'Payment']) await help.getByRole('region', { name: group }).waitFor();
    await help.getByRole('region', { name: 'Cart' }).getByText('Hold order').waitFor();
    await shot(page, 'billing-help-1024x768');
    await page.keyboard.press('F1');
    await help.waitFor({ state: 'detached' });

    assert.equal(await selected(page), 'All');
    await page.keyboard.press('Alt+ArrowRight');
    assert.equal(await selected(page), 'Starters');
    await page.keyboard.press('Alt+ArrowLeft');
    assert.equal(await selected(page), 'All');
    await page.keyboard.press('Alt+ArrowLeft');
    // Left from All wraps to the last group, which opens on its own subcategories.
    assert.equal(await selected(page), 'All Liquor');

    await page.keyboard.press('F7');
    await page.waitForURL(/\/dashboard$/);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
