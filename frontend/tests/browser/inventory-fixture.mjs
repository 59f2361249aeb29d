// The inventory panel's browser-test fixture: the real program signed in as any sample user,
// the panel opened from the "More" menu, and its tabs.
import { join } from 'node:path';
import { PINS, chromium, host as sampleHost, querySql, runSql, settled, signIn } from './billing-fixture.mjs';
import { after } from 'node:test';
import { freePort, fromMoreMenu, startBrowserHost } from './harness.mjs';

export { chromium, querySql, runSql };

/**
 * The program as a primary terminal (stock, recipe, count and purchase-order changes run only
 * there), with the sample menu and bar kept; `webPort` is its web server's.
 */
export async function host() {
  const first = await sampleHost();
  runSql(first.dataDir, "INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Office', 'primary')");
  // The terminal learns its role as it starts: start it again on the same data. A primary
  // serves the kitchen displays too, on a port of its own so that parallel runs never meet.
  await first.stop({ keepData: true });
  const webPort = await freePort();
  const h = await startBrowserHost({ dataDir: first.dataDir, env: { TAVOLYN_WEB_PORT: String(webPort) } });
  restarted.push(h);
  return Object.assign(h, { webPort });
}

const restarted = [];
after(async () => {
  for (const h of restarted) await h.stop();
});

const USER_PINS = { Owner: PINS.owner, Manager: PINS.manager, 'Waiter 1': PINS.waiter1 };

export const signInAs = (h, user = 'Owner', size = {}) => signIn(h, { ...size, user, pin: USER_PINS[user] });

export async function openInventory(page) {
  await fromMoreMenu(page, 'Inventory');
  const sheet = page.getByTestId('inventory-management');
  await sheet.getByRole('heading', { name: 'Inventory Management' }).waitFor();
  return sheet;
}

export async function openTab(sheet, name) {
  await sheet.getByRole('tablist', { name: 'Inventory Management' }).getByRole('tab', { name: new RegExp(`^${name}`) }).click();
  return sheet.getByRole('tabpanel', { name });
}


/** A 1440×900 picture for the closing note, kept beside the worktree and never committed. */
export const SHOTS_DIR = process.env.TAVOLYN_SHOTS_DIR ?? null;
export async function keepShot(page, name) {
  if (!SHOTS_DIR) return;
  const size = page.viewportSize();
  await page.setViewportSize({ width: 1440, height: 900 });
  await settled(page);
  await page.screenshot({ path: join(SHOTS_DIR, `${name}.png`) });
  await page.setViewportSize(size);
}
