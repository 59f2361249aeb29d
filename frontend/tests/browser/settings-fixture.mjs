// The settings dialog's browser-test fixture: set-up installations whose pages start at
// sign-in, a user signed in by PIN with the dialog open and the page's command calls kept,
// and the database read behind the page's back.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before } from 'node:test';
import { artifactsDir, browserHostAvailable, eventually, fromUserMenu, launchBrowser, runSql, signOut, startBrowserHost } from './harness.mjs';

export { runSql };
export const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};
export const SIZES = { wide: { width: 1280, height: 800 }, small: { width: 1024, height: 768 } };

export let chromium;
const hosts = [];

/** Waits until `sql` reads `expected` (a toast of an earlier save may still be showing). */
export async function storedSoon(h, sql, expected) {
  await eventually(() => assert.equal(runSql(h.dataDir, sql), expected, sql));
}

/** A set-up installation whose pages start at sign-in; `sql` runs on its database first. */
export async function host(sql = '') {
  const first = await startBrowserHost({ env: DEMO_ENV });
  hosts.push(first);
  await first.stop({ keepData: true });
  runSql(first.dataDir, `UPDATE settings SET setup_completed = 1 WHERE id = 1; ${sql}`);
  const h = await startBrowserHost({ env: DEMO_ENV, dataDir: first.dataDir });
  hosts.push(h);
  return h;
}

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  if (browserHostAvailable()) chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop().catch(() => undefined);
});

/**
 * Signs `who` in by PIN and opens the settings dialog. Every command call the page makes is
 * kept in window.__calls; `answers` replaces the back end's reply for the commands it names.
 */
export async function openSettings(h, who, { size = SIZES.wide, answers = {} } = {}) {
  const context = await chromium.browser.newContext({ viewport: size });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.addInitScript((canned) => {
    window.__calls = [];
    // The host's bridge is frozen and defined once: wrap it as it is defined.
    const define = Object.defineProperty;
    Object.defineProperty = function (target, key, descriptor) {
      if (target === window && key === '__TAVOLYN_BRIDGE__' && descriptor?.value) {
        const bridge = descriptor.value;
        const wrapped = Object.freeze({
          ...bridge,
          invoke: (cmd, args) => {
            window.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
            return cmd in canned ? Promise.resolve(canned[cmd]) : bridge.invoke(cmd, args);
          },
        });
        descriptor = { ...descriptor, value: wrapped };
      }
      return define.call(this, target, key, descriptor);
    };
  }, answers);
  await page.goto(`${h.base}/`);
  await page.getByTestId('login-screen').waitFor();
  await page.getByLabel('Select User', { exact: true }).click();
  await page.getByRole('option', { name: who, exact: true }).click();
  await page.getByLabel('PIN', { exact: true }).fill(PINS[who === 'Owner' ? 'owner' : who === 'Manager' ? 'manager' : 'waiter1']);
  await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  await page.getByTestId('signed-in-home').waitFor();
  await fromUserMenu(page, 'Settings');
  const dialog = page.getByTestId('settings-dialog');
  await dialog.getByRole('heading', { name: 'Settings' }).waitFor();
  return { context, page, dialog, errors };
}

/** Signs out (the session lives in the host's store, not in the browser) and closes the page. */
export async function leave({ page, context }) {
  if (await page.getByTestId('settings-dialog').count()) {
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Back', exact: true }).click();
  }
  await signOut(page);
  await page.getByTestId('login-screen').waitFor();
  await context.close();
}
