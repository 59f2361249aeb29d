// Sign-in, screen lock, user and role screens through the program's browser host, with the
// fixed demonstration accounts: owner, manager, kitchen1, bar1, waiter1, waiter2.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, launchBrowser, startBrowserHost } from './harness.mjs';

const OWNER_PASSWORD = 'Ownr2026';
const STAFF_PASSWORD = 'Staf2026';
const PINS = { owner: '1357', manager: '2468', kitchen1: '3579', bar1: '4680', waiter1: '5791', waiter2: '6802' };
const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: OWNER_PASSWORD,
  TAVOLYN_DEMO_STAFF_PASSWORD: STAFF_PASSWORD,
  TAVOLYN_DEMO_PINS: Object.values(PINS).join(','),
};

let chromium;
const hosts = [];

async function host(options = {}) {
  const h = await startBrowserHost({ env: DEMO_ENV, ...options });
  hosts.push(h);
  return h;
}

/** Whether this build of the program answers the sign-in commands at all. */
async function signInCommandsBuilt(h) {
  const res = await fetch(`${h.base}/__host/invoke/get_active_users_for_login`, { method: 'POST', body: '{}', headers: { 'content-type': 'application/json' } });
  return !/not available yet/.test(await res.text());
}

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  if (browserHostAvailable()) chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  for (const h of hosts) await h.stop();
});

async function open(h, { colorScheme = 'light', route } = {}) {
  const context = await chromium.browser.newContext({ colorScheme, viewport: { width: 1280, height: 860 } });
  await h.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  if (route) await route(page);
  await page.goto(`${h.base}/`);
  await page.getByTestId('login-screen').waitFor();
  return { context, page, errors };
}

async function chooseFromSelect(page, triggerLabel, optionName) {
  await page.getByLabel(triggerLabel, { exact: true }).click();
  await page.getByRole('option', { name: optionName, exact: true }).click();
}

async function pinSignIn(page, displayName, pin) {
  await chooseFromSelect(page, 'Select User', displayName);
  await page.getByLabel('PIN', { exact: true }).fill(pin);
  await page.getByRole('button', { name: 'Sign In with PIN' }).click();
}

async function signedIn(page, displayName) {
  await page.getByText(`Welcome back, ${displayName}!`).waitFor();
  await page.getByTestId('signed-in-home').waitFor();
  assert.equal(await page.getByTestId('signed-in-user').textContent(), displayName);
}

const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`), fullPage: true });

function skipUnlessBuilt(t, built) {
  if (!chromium) return t.skip('the program with its browser host is not built');
  if (!built) return t.skip('the sign-in commands are not registered in this build');
  return false;
}

describe('sign-in screen', () => {
  it('signs in by PIN, refuses a wrong PIN, and locks the name out after repeated failures', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    const { page, errors } = await open(h);
    await shot(page, 'login-pin-light');

    const pinField = page.getByLabel('PIN', { exact: true });
    assert.equal(await pinField.isDisabled(), true, 'PIN waits for a user');
    await chooseFromSelect(page, 'Select User', 'Waiter 1');
    await pinField.fill('a12b3456789');
    assert.equal(await pinField.inputValue(), '123456', 'digits only, at most six');
    await pinField.fill('123');
    assert.equal(await page.getByRole('button', { name: 'Sign In with PIN' }).isDisabled(), true);

    for (let i = 0; i < 5; i += 1) {
      await pinField.fill('0000');
      await page.getByRole('button', { name: 'Sign In with PIN' }).click();
      await page.getByRole('alert').filter({ hasText: 'Invalid username or PIN' }).waitFor();
      assert.equal(await pinField.inputValue(), '', 'a refused PIN is emptied');
    }
    await pinField.fill(PINS.waiter1);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await page.getByRole('alert').filter({ hasText: /^Account locked\. Try again in \d+ minutes\.$/ }).waitFor();
    await shot(page, 'login-locked-out');

    await chooseFromSelect(page, 'Select User', 'Owner');
    await pinField.fill(PINS.owner);
    await page.getByRole('button', { name: 'Sign In with PIN' }).click();
    await signedIn(page, 'Owner');
    assert.deepEqual(errors, []);
  });

  it('signs in by password with blanks trimmed, in dark theme, and signs out again', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    const { page, errors } = await open(h, { colorScheme: 'dark' });
    await page.getByRole('button', { name: 'Password', exact: true }).click();
    const signIn = page.getByRole('button', { name: 'Sign In', exact: true });
    assert.equal(await signIn.isDisabled(), true);
    await page.getByLabel('Username').fill('owner');
    await page.getByLabel('Password', { exact: true }).fill('wrong-password');
    await signIn.click();
    await page.getByRole('alert').waitFor();
    await shot(page, 'login-password-dark');

    await page.getByLabel('Password', { exact: true }).fill(` ${OWNER_PASSWORD} `);
    await page.keyboard.press('Enter');
    await signedIn(page, 'Owner');
    await shot(page, 'home-dark');
    await page.getByRole('button', { name: 'Sign Out' }).click();
    await page.getByTestId('login-screen').waitFor();
    assert.deepEqual(errors, []);
  });

  it('makes a user on default credentials change the password, then signs out', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const first = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(first))) return;
    await first.stop({ keepData: true });
    const db = readdirSync(first.dataDir).find((f) => f.endsWith('.db') && !f.startsWith('queue'));
    execFileSync('sqlite3', [join(first.dataDir, db), "UPDATE users SET must_change_password = 1 WHERE username = 'manager'"]);
    const h = await host({ dataDir: first.dataDir });

    const { page, errors } = await open(h);
    await page.getByRole('button', { name: 'Password', exact: true }).click();
    await page.getByLabel('Username').fill('manager');
    await page.getByLabel('Password', { exact: true }).fill(STAFF_PASSWORD);
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    const screen = page.getByTestId('password-change-required');
    await screen.waitFor();
    await shot(page, 'password-change-required');

    const submit = screen.getByRole('button', { name: 'Change Password & Continue' });
    const cases = [
      [STAFF_PASSWORD, 'short1A', 'short1A', 'Password must be at least 8 characters long'],
      [STAFF_PASSWORD, 'alllower1', 'alllower1', 'Password must contain at least one uppercase letter'],
      [STAFF_PASSWORD, 'NoDigitsHere', 'NoDigitsHere', 'Password must contain at least one number'],
      [STAFF_PASSWORD, 'Fresh2027x', 'Fresh2027y', 'Passwords do not match'],
      [STAFF_PASSWORD, STAFF_PASSWORD, STAFF_PASSWORD, 'New password must be different from current password'],
      ['Wrong2026', 'Fresh2027x', 'Fresh2027x', null],
    ];
    for (const [current, next, confirm, message] of cases) {
      await screen.getByLabel('Current Password', { exact: true }).fill(current);
      await screen.getByLabel('New Password', { exact: true }).fill(next);
      await screen.getByLabel('Confirm New Password').fill(confirm);
      await submit.click();
      const alert = screen.getByRole('alert');
      await alert.waitFor();
      if (message) assert.equal(await alert.textContent(), message);
      else assert.notEqual((await alert.textContent()).trim(), '', 'the refusal of a wrong current password is shown');
    }
    await screen.getByLabel('Current Password', { exact: true }).fill(STAFF_PASSWORD);
    await screen.getByLabel('New Password', { exact: true }).fill('Fresh2027x');
    await screen.getByLabel('Confirm New Password').fill('Fresh2027x');
    await submit.click();
    await page.getByText('Password changed. You will be logged out for security.').waitFor();
    await page.getByTestId('login-screen').waitFor();

    await page.getByRole('button', { name: 'Password', exact: true }).click();
    await page.getByLabel('Username').fill('manager');
    await page.getByLabel('Password', { exact: true }).fill('Fresh2027x');
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await signedIn(page, 'Manager');
    assert.deepEqual(errors, []);
  });
});

describe('screen lock', () => {
  it('locks by Ctrl+L and after idling, refuses a wrong PIN and unlocks with the right one', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    // The settings record belongs to another screen; here it only sets a short idle time.
    const route = (page) =>
      page.route('**/__host/invoke/get_settings', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ autoLockTimeoutMinutes: 0.02 }) }));
    const { page, errors } = await open(h, { route });
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');

    const lock = page.getByTestId('lock-screen');
    await lock.waitFor({ timeout: 10_000 });
    assert.match(await lock.textContent(), /Screen Locked.*Owner.*Locked at /);
    const pin = lock.getByLabel('PIN');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'PIN');
    await shot(page, 'lock-screen-light');

    await page.keyboard.type('9999');
    await page.keyboard.press('Enter');
    await lock.getByRole('alert').waitFor();
    assert.equal(await pin.inputValue(), '');
    assert.equal(await lock.isVisible(), true);

    await page.keyboard.type(PINS.owner);
    await page.keyboard.press('Enter');
    await lock.waitFor({ state: 'detached' });

    await page.unroute('**/__host/invoke/get_settings');
    await page.keyboard.press('Control+l');
    await lock.waitFor();
    await pin.fill(PINS.owner);
    await lock.getByRole('button', { name: 'Unlock' }).click();
    await lock.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  });

  it('switches user by PIN through Ctrl+U', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    const { page, errors } = await open(h);
    await pinSignIn(page, 'Manager', PINS.manager);
    await signedIn(page, 'Manager');
    await page.keyboard.press('Control+u');
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Quick Switch User').waitFor();
    await chooseFromSelect(page, 'Switch to User', 'Kitchen (kitchen)');
    await dialog.getByLabel('PIN').fill('0000');
    await dialog.getByRole('button', { name: 'Switch User' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Invalid username or PIN' }).waitFor();
    await dialog.getByLabel('PIN').fill(PINS.kitchen1);
    await dialog.getByRole('button', { name: 'Switch User' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('signed-in-user').textContent(), 'Kitchen');
    assert.deepEqual(errors, []);
  });
});
