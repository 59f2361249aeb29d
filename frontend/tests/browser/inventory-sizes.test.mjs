// The inventory panel on the two till screens: every tab of its own fits the window, and its
// pictures at 1024×768 and 1280×800 are kept for a person to look at.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { shot } from './billing-fixture.mjs';
import { chromium, host, openInventory, openTab, signInAs } from './inventory-fixture.mjs';

const TABS = ['Stock Items', 'Suppliers', 'Purchase Orders', 'Movements', 'Alerts', 'Locations', 'Station Mappings', 'Recipes', 'Periods'];

/** Controls of the panel that stick out of the window sideways (it scrolls only downwards). */
const sideways = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="inventory-management"] button, [data-testid="inventory-management"] input, [data-testid="inventory-management"] select')]
      .map((el) => ({ el, r: el.getBoundingClientRect() }))
      .filter(({ r }) => r.width > 0 && (r.right > window.innerWidth + 0.5 || r.left < -0.5))
      .map(({ el }) => el.textContent || el.getAttribute('aria-label')),
  );

describe('inventory panel sizes', () => {
  for (const [width, height] of [
    [1024, 768],
    [1280, 800],
  ]) {
    it(`keeps every tab inside a ${width}×${height} window`, async (t) => {
      if (!chromium) return t.skip('the program with its browser host is not built');
      const h = await host();
      const { page, context, errors } = await signInAs(h, 'Owner', { width, height });
      const sheet = await openInventory(page);
      for (const name of TABS) {
        const panel = await openTab(sheet, name);
        await panel.locator('[data-testid]').first().waitFor();
        await panel.getByText(/^Loading/).waitFor({ state: 'detached' });
        assert.deepEqual(await sideways(page), [], `${name} at ${width}×${height}`);
        await shot(page, `inventory-${name.toLowerCase().replace(/ /g, '-')}-${width}x${height}`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
