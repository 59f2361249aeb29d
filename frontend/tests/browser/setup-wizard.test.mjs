// The road of a fresh installation through the real browser host: set-up wizard,
// recovery key, then the sign-in screen; and a restart of the application that the
// page survives.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, belowTheWindow, browserHostAvailable, eventually, invokeInPage, launchBrowser, startBrowserHost, startWizardHost, wheelToAndClick } from './harness.mjs';

const hostBuilt = browserHostAvailable();
let server;
let chromium;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  server = await startWizardHost();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  server?.stop();
});

const invoke = invokeInPage;

async function fill(page, label, text) {
  await page.getByLabel(label, { exact: false }).first().fill(text);
}

describe('set-up wizard', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('creates the restaurant, shows the recovery key once and lands on sign-in, also after a restart', async () => {
    const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 900 } });
    await server.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${server.base}/`);

    await page.getByText('Welcome to Tavolyn').waitFor();
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByText('Terminal Role').waitFor();
    await page.getByRole('button', { name: 'Next' }).click();

    // The restaurant name is required before anything is sent.
    await page.getByText('Restaurant Information').waitFor();
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText('Restaurant name is required').waitFor();
    await fill(page, 'Restaurant Name', '  Spice Garden ');
    await fill(page, 'Address', 'MG Road');
    // What prints on every bill is checked as the settings check it, under its field.
    await fill(page, 'Phone', 'abc');
    await fill(page, 'GST Number', '12345');
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByRole('alert').filter({ hasText: 'Phone number can only contain digits, spaces, brackets, "-" and a leading "+"' }).waitFor();
    await fill(page, 'Phone', '080 2345 6789');
    await page.getByRole('alert').filter({ hasText: 'Invalid GST number format (15 characters: 22AAAAA0000A1Z5)' }).waitFor();
    await fill(page, 'GST Number', '27aapfu0939f1zw');
    await page.getByRole('alert').filter({ hasText: 'its last character does not match the rest' }).waitFor();
    await page.screenshot({ path: join(artifactsDir, 'setup-restaurant-refused-1280x900.png'), fullPage: true });
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.screenshot({ path: join(artifactsDir, 'setup-restaurant-refused-1024x768.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });
    assert.equal(await page.getByText('Restaurant Information').count(), 1, 'still on the restaurant step');
    await fill(page, 'GST Number', '27aapfu0939f1zv');
    assert.equal(await page.getByLabel('GST Number').inputValue(), '27AAPFU0939F1ZV', 'shown in capitals');
    assert.equal(await page.getByRole('alert').count(), 0);
    await page.getByRole('button', { name: 'Next' }).click();

    await page.getByText('Owner Account').waitFor();
    await fill(page, 'Display Name', 'Asha');
    await fill(page, 'Username', 'Asha_1');
    await fill(page, 'Password', 'simple1');
    await fill(page, 'Confirm Password', 'simple1');
    await page.locator('#pin').pressSequentially('12ab345678');
    assert.equal(await page.locator('#pin').inputValue(), '123456');
    await fill(page, 'Manager PIN', '9876');
    await page.getByRole('button', { name: 'Next' }).click();

    // The account step checks the back end's password rules itself: the refusal stands
    // under the field, the hint names the rules, and nothing is sent.
    await page.getByRole('alert').filter({ hasText: 'Password must be at least 8 characters' }).waitFor();
    await page.getByText('Password: at least 8 characters, with an uppercase letter, a lowercase letter and a number.').waitFor();
    assert.equal(await page.getByText('Owner Account').count(), 1, 'still on the account step');
    await page.screenshot({ path: join(artifactsDir, 'setup-account-refused.png'), fullPage: true });
    await fill(page, 'Password', 'secret123');
    await page.getByRole('alert').filter({ hasText: 'Password must contain at least one uppercase letter' }).waitFor();
    await fill(page, 'Password', 'Secret123');
    await fill(page, 'Confirm Password', 'Secret123');
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText('Sample Data').first().waitFor();
    await page.getByLabel('Start clean').click();
    assert.deepEqual(await invoke(page, 'check_setup_status'), { ok: { setupCompleted: false } });
    await page.getByRole('button', { name: 'Complete Setup' }).click();

    await page.getByText("You're all set!").waitFor();
    const key = (await page.getByTestId('recovery-key').textContent()).trim();
    assert.match(key, /^[A-Z0-9]{24}$/);
    await page.screenshot({ path: join(artifactsDir, 'setup-done.png'), fullPage: true });

    await page.getByRole('button', { name: 'Restart & Login' }).click();
    await page.getByTestId('login-screen').waitFor();
    // The page just loaded, with no session to read the settings, names the restaurant.
    await page.getByRole('heading', { name: 'Spice Garden', exact: true }).waitFor();
    assert.deepEqual(await invoke(page, 'check_setup_status'), { ok: { setupCompleted: true } });
    const again = await invoke(page, 'complete_setup_wizard', {
      input: {
        restaurantName: 'X', displayName: 'Y', username: 'zzz', password: 'Secret123',
        pin: '1234', managerPin: '1234', keepSampleData: true,
      },
    });
    assert.deepEqual(again, { error: 'Setup wizard has already been completed' });

    // restart_app never answers: the application starts again, the page reconnects
    // with the same cookie and finds the completed set-up. Until the old run has
    // stopped, it still answers, so the answer that counts comes after its end.
    await page.evaluate(() => {
      window.__TAVOLYN_BRIDGE__.invoke('restart_app', {}).catch(() => undefined);
    });
    await eventually(() => assert.equal(server.restarts(), 1));
    await eventually(async () => assert.deepEqual(await invoke(page, 'check_setup_status').catch(() => null), { ok: { setupCompleted: true } }));
    await page.reload();
    await page.getByTestId('login-screen').waitFor();

    // The owner made by the wizard signs in with the PIN chosen there; the sample
    // users are gone.
    await page.getByLabel('Select User', { exact: true }).click();
    assert.deepEqual(await page.getByRole('option').allTextContents(), ['Asha']);
    await page.getByRole('option', { name: 'Asha', exact: true }).click();
    await page.getByLabel('PIN', { exact: true }).fill('123456');
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByTestId('signed-in-home').waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('shows the wizard on every guarded route, the kitchen display included, until set-up is done', async () => {
    const fresh = await startBrowserHost();
    try {
      const context = await chromium.browser.newContext();
      await fresh.enter(context);
      const page = await context.newPage();
      for (const path of ['/dashboard', '/kds/kitchen']) {
        await page.goto(`${fresh.base}${path}`);
        await page.getByText('Welcome to Tavolyn').waitFor();
      }
      await context.close();
    } finally {
      fresh.stop();
    }
  });

  // The account step fits the desktop's smallest window; a browser's may be lower still.
  it('scrolls the account step by the mouse wheel to its "Next" in a window lower than the step', async () => {
    const fresh = await startBrowserHost();
    try {
      const context = await chromium.browser.newContext({ viewport: { width: 1024, height: 560 } });
      await fresh.enter(context);
      const page = await context.newPage();
      await page.goto(`${fresh.base}/`);
      await page.getByRole('button', { name: 'Get Started' }).click();
      await page.getByRole('button', { name: 'Next' }).click();
      await fill(page, 'Restaurant Name', 'Spice Garden');
      await page.getByRole('button', { name: 'Next' }).click();
      await page.getByText('Owner Account').waitFor();
      // Up to the step's first field (the last click left the page scrolled to its foot),
      // then down to "Next".
      await wheelToAndClick(page, page.getByText('Owner Account'), 'the heading');
      const next = page.getByRole('button', { name: 'Next' });
      assert.ok(await belowTheWindow(page, next), '"Next" starts out of view');
      await wheelToAndClick(page, next, '"Next"');
      await page.getByRole('alert').filter({ hasText: 'Display name is required' }).waitFor();
      await page.screenshot({ path: join(artifactsDir, 'setup-account-1024x560.png') });
      await context.close();
    } finally {
      fresh.stop();
    }
  });
});
