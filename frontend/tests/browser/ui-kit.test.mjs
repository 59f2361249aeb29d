import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, buildDevelopmentBundle, eventually, frontendDir, launchBrowser, settled, startBrowserHost, startPreviewServer } from './harness.mjs';

const fakeBridge = readFileSync(join(frontendDir, 'tests', 'browser', 'fake-bridge.js'), 'utf8');

// The theme variables' background colours, as the browser resolves them.
const LIGHT_BACKGROUND = 'rgb(255, 255, 255)';
const DARK_BACKGROUND = 'rgb(2, 8, 23)';

let server;
let chromium;
let developmentBundle;

// Through the program's browser host when it is built; otherwise Vite's preview server
// with a stand-in bridge.
const serve = (folder) => (browserHostAvailable() ? startBrowserHost({ env: { TAVOLYN_FRONTEND_DIR: folder } }) : startPreviewServer({ outDir: folder }));

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  // The showcase is in development builds only.
  developmentBundle = buildDevelopmentBundle();
  server = await serve(developmentBundle);
  console.log(`serving a development build of the front end through the ${server.kind}`);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
  if (developmentBundle) rmSync(developmentBundle, { recursive: true, force: true });
});

async function openKit({ colorScheme = 'light' } = {}) {
  const context = await chromium.browser.newContext({ colorScheme, viewport: { width: 1280, height: 800 } });
  if (server.kind === 'preview') await context.addInitScript(fakeBridge);
  await server.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${server.base}/ui-kit`);
  await page.getByTestId('ui-kit').waitFor();
  return { context, page, errors };
}

const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains('dark'));
const bodyBackground = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

describe('UI kit and theme', () => {
  it('switches to dark, tells the other windows, and keeps dark across a reload', async () => {
    const { context, page, errors } = await openKit();
    assert.equal(await isDark(page), false);
    assert.equal(await bodyBackground(page), LIGHT_BACKGROUND);
    await page.screenshot({ path: join(artifactsDir, 'ui-kit-light.png'), fullPage: true });

    await page.getByTestId('theme-dark').click();
    assert.equal(await isDark(page), true);
    assert.equal(await bodyBackground(page), DARK_BACKGROUND);
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('pos-theme'))), { state: { theme: 'dark' }, version: 0 });
    if (server.kind === 'preview') {
      const emitted = await page.evaluate(() => window.__fakeBridgeCalls.filter((c) => c.cmd === 'plugin:event|emit'));
      assert.deepEqual(emitted, [{ cmd: 'plugin:event|emit', args: { event: 'theme:changed', payload: { theme: 'dark' } } }]);
    } else {
      assert.equal(await page.evaluate(() => typeof window.__TAVOLYN_BRIDGE__?.invoke), 'function');
    }

    await page.reload();
    // The early script has painted dark before the bundle renders anything.
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    await page.getByTestId('ui-kit').waitFor();
    assert.equal(await page.getByTestId('ui-kit').getAttribute('data-resolved-theme'), 'dark');
    assert.equal(await bodyBackground(page), DARK_BACKGROUND);
    await page.screenshot({ path: join(artifactsDir, 'ui-kit-dark.png'), fullPage: true });

    await page.getByTestId('theme-light').click();
    await page.reload();
    await page.getByTestId('ui-kit').waitFor();
    assert.equal(await isDark(page), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('follows a dark system preference when nothing is stored, and a stored light choice overrides it', async () => {
    const { context, page } = await openKit({ colorScheme: 'dark' });
    assert.equal(await isDark(page), true);
    await page.getByTestId('theme-light').click();
    await page.reload();
    await page.getByTestId('ui-kit').waitFor();
    assert.equal(await isDark(page), false);
    await context.close();
  });

  it('opens a dialog over the page and closes it with Escape', async () => {
    const { context, page } = await openKit();
    await page.getByRole('button', { name: 'Open dialog' }).click();
    const dialog = page.getByRole('dialog', { name: 'Split bill' });
    await dialog.waitFor();
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'ui-kit-dialog.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await context.close();
  });

  it('closes only the dialog when Escape is pressed in a dialog opened from a sheet', async () => {
    const { context, page } = await openKit();
    await page.getByRole('button', { name: 'Side sheet' }).click();
    const sheet = page.getByRole('dialog', { name: 'Order history' });
    await sheet.waitFor();
    await page.getByRole('button', { name: 'Reprint bill' }).click();
    const dialog = page.getByRole('dialog', { name: 'Reprint A-101?' });
    await dialog.waitFor();
    // The dialog takes the keys once it has taken the focus; an Escape in the frame it is drawn
    // in, before then, is the sheet's.
    await page.waitForFunction(
      (el) => el.contains(document.activeElement),
      await dialog.elementHandle(),
      { timeout: 5000 },
    );
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    // Had the Escape reached the sheet too, its closing would be running now.
    await settled(page);
    assert.equal(await sheet.isVisible(), true);
    await context.close();
  });

  it('takes a touch just outside a small control as a touch on it', async () => {
    const { context, page } = await openKit();
    const checkbox = page.getByRole('checkbox', { name: 'Include GST' });
    assert.equal(await checkbox.getAttribute('aria-checked'), 'true');
    const box = await checkbox.boundingBox();
    await page.mouse.click(box.x - 8, box.y + box.height / 2);
    assert.equal(await checkbox.getAttribute('aria-checked'), 'false');
    await context.close();
  });

  it('keeps an alert dialog open on a click outside it', async () => {
    const { context, page } = await openKit();
    await page.getByRole('button', { name: 'Alert dialog' }).click();
    const alert = page.getByRole('alertdialog');
    await alert.waitFor();
    await page.mouse.click(10, 10);
    await settled(page);
    assert.equal(await alert.isVisible(), true);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await alert.waitFor({ state: 'detached' });
    await context.close();
  });

  it('shows the destructive confirmation with a red confirm button', async () => {
    const { context, page } = await openKit();
    await page.getByRole('button', { name: 'Void order' }).click();
    const confirm = page.getByRole('dialog').getByRole('button', { name: 'Void' });
    await confirm.waitFor();
    const bg = await confirm.evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(bg, 'rgb(239, 68, 68)');
    // Only the class on the root changes between themes, so every colour follows at once.
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await eventually(async () => assert.equal(await confirm.evaluate((el) => getComputedStyle(el).backgroundColor), 'rgb(230, 77, 77)'));
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'ui-kit-confirm-dark.png') });
    await context.close();
  });
});

describe('the product build', () => {
  const productBundle = join(frontendDir, 'dist');

  it('holds no showcase: "/ui-kit" is an empty page and no file of the bundle carries the kit page', async () => {
    const product = await serve(productBundle);
    try {
      const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
      if (product.kind === 'preview') await context.addInitScript(fakeBridge);
      await product.enter(context);
      const page = await context.newPage();
      await page.goto(`${product.base}/ui-kit`);
      await page.waitForLoadState('networkidle');
      assert.equal(await page.getByTestId('ui-kit').count(), 0);
      assert.equal(await page.evaluate(() => document.getElementById('root').textContent), '');
      await context.close();
    } finally {
      await product.stop();
    }
    const assets = readdirSync(join(productBundle, 'assets'));
    assert.ok(assets.some((f) => f.endsWith('.js')), 'the product bundle is built');
    for (const file of assets) {
      assert.ok(!file.startsWith('ui-kit'), `${file} is part of the product bundle`);
      assert.ok(!readFileSync(join(productBundle, 'assets', file), 'utf8').includes('ui-kit'), `${file} carries the showcase`);
    }
  });
});
