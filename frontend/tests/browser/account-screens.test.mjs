// Sign-in, screen lock, user and role screens through the program's browser host, with the
// fixed demonstration accounts: owner, manager, kitchen1, bar1, waiter1, waiter2.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, belowTheWindow, browserHostAvailable, fromUserMenu, launchBrowser, runSql, seenToast, settled, settledWithin, signOut, startBrowserHost, wheelToAndClick } from './harness.mjs';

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

// A host whose installation has finished set-up, so that its pages start at sign-in.
async function host(options = {}) {
  const h = await startBrowserHost({ env: DEMO_ENV, ...options });
  hosts.push(h);
  runSql(h.dataDir, 'UPDATE settings SET setup_completed = 1 WHERE id = 1');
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

/** Waits until the element that `selector` names holds the keyboard focus. */
const focusOn = (page, selector) => page.waitForFunction((sel) => document.activeElement?.matches(sel), selector, { timeout: 5000 });

/** Touch-sized: at least 44 px tall (its laid-out height, whatever an opening animation scales). */
async function assertTouchSized(locator, what) {
  const height = await locator.evaluate((el) => el.offsetHeight);
  assert.ok(height >= 44, `${what} is ${height} px tall`);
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
    await focusOn(page, '#login-pin');
    await pinField.fill('a12b3456789');
    assert.equal(await pinField.inputValue(), '123456', 'digits only, at most six');
    await pinField.fill('123');
    assert.equal(await page.getByRole('button', { name: 'Sign In with PIN' }).isDisabled(), true);

    for (let i = 0; i < 5; i += 1) {
      await pinField.fill('0000');
      await page.getByRole('button', { name: 'Sign In with PIN' }).click();
      // The previous refusal's line may still stand until this answer comes: wait for the emptying.
      await page.waitForFunction(() => document.querySelector('#login-pin')?.value === '', null, { timeout: 5000 });
      await page.getByRole('alert').filter({ hasText: 'Invalid username or PIN' }).waitFor();
      await focusOn(page, '#login-pin');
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

  it('offers by PIN only the users who have one, and says where a PIN is set', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    // A cashier made as the Create User dialog makes one: a password, no PIN.
    runSql(h.dataDir, "INSERT INTO users (id, username, display_name, role, password_hash) SELECT 'u-cash', 'cashier2', 'Cashier Two', 'cashier', password_hash FROM users WHERE username = 'owner'");
    const { page, errors } = await open(h);
    await page.getByText('Only users with a PIN are listed. No PIN yet? Sign in with your password, then set one under My Account → Login PIN.').waitFor();
    await page.getByLabel('Select User', { exact: true }).click();
    const names = await page.getByRole('option').allTextContents();
    assert.deepEqual(names, ['Bar', 'Kitchen', 'Manager', 'Owner', 'Waiter 1', 'Waiter 2']);
    await shot(page, 'login-pin-list-1280x860');
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1024, height: 768 });
    await shot(page, 'login-pin-list-1024x768');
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
    await signOut(page);
    await page.getByTestId('login-screen').waitFor();
    assert.deepEqual(errors, []);
  });

  it('makes a user on default credentials change the password, then signs out', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const first = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(first))) return;
    await first.stop({ keepData: true });
    runSql(first.dataDir, "UPDATE users SET must_change_password = 1 WHERE username = 'manager'");
    const h = await host({ dataDir: first.dataDir });

    const { page, errors } = await open(h);
    await page.getByRole('button', { name: 'Password', exact: true }).click();
    await page.getByLabel('Username').fill('manager');
    await page.getByLabel('Password', { exact: true }).fill(STAFF_PASSWORD);
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    const screen = page.getByTestId('password-change-required');
    await screen.waitFor();
    await focusOn(page, '#forced-current');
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
    // Until the sign-out two seconds later, the changed password cannot be sent again.
    assert.equal(await submit.isDisabled(), true);
    assert.equal(await screen.getByLabel('Current Password', { exact: true }).isDisabled(), true);
    await page.getByTestId('login-screen').waitFor();

    await page.getByRole('button', { name: 'Password', exact: true }).click();
    await page.getByLabel('Username').fill('manager');
    await page.getByLabel('Password', { exact: true }).fill('Fresh2027x');
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await signedIn(page, 'Manager');
    assert.deepEqual(errors, []);
  });
});

describe('after signing out', () => {
  it("leaves no notification of the session on the sign-in screen, which names the restaurant on a fresh page too", async (t) => {
    if (!chromium) return t.skip('no browser host');
    const first = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(first))) return;
    await first.stop({ keepData: true });
    runSql(first.dataDir, "UPDATE settings SET restaurant_name = 'Spice Garden' WHERE id = 1");
    const h = await host({ dataDir: first.dataDir });
    const { page, errors } = await open(h);
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');
    await openAccount(page);
    await page.getByTestId('account-tab').getByRole('switch').click();
    await seenToast(page, 'Alert sounds muted');
    await signOut(page);
    await page.getByTestId('login-screen').waitFor();
    // Gone with the session, well before its own 4 s would have run out.
    await page.waitForFunction(() => !document.querySelector('[data-sonner-toast]'), null, { timeout: 1500 });
    await page.getByRole('heading', { name: 'Spice Garden', exact: true }).waitFor();

    await page.reload();
    await page.getByTestId('login-screen').waitFor();
    await page.getByRole('heading', { name: 'Spice Garden', exact: true }).waitFor();
    await shot(page, 'login-after-reload');
    assert.deepEqual(errors, []);
  });
});

describe('route guard', () => {
  it('sends a signed-in user without the billing screen to their first permitted screen', async (t) => {
    if (!chromium) return t.skip('no browser host');
    for (const [name, pin, path, heading] of [
      ['Kitchen', PINS.kitchen1, '/kds/kitchen', 'KDS'],
      ['Bar', PINS.bar1, '/kds', 'KDS'],
    ]) {
      // A host of its own each: the session is kept in the host's data folder.
      const h = await host();
      if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
      const { context, page, errors } = await open(h);
      await pinSignIn(page, name, pin);
      await page.getByText('Access Denied').waitFor();
      await page.getByText("You don't have permission to access this screen.").waitFor();
      await page.getByRole('heading', { name: heading, exact: true }).waitFor();
      assert.equal(new URL(page.url()).pathname, path);
      assert.deepEqual(errors, []);
      await context.close();
    }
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

  it('locks over an open dialog, which takes nothing until the PIN unlocks and is then as it was', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await host();
    if (skipUnlessBuilt(t, await signInCommandsBuilt(h))) return;
    const { page, errors } = await open(h, { colorScheme: 'dark' });
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');
    await page.keyboard.press('Control+u');
    const dialog = page.getByRole('dialog', { name: 'Quick Switch User' });
    await dialog.waitFor();
    await focusOn(page, '#switch-user');
    await chooseFromSelect(page, 'Switch to User', 'Waiter 1 (waiter)');
    await focusOn(page, '#switch-pin');
    await page.keyboard.type(PINS.waiter1.slice(0, 2));
    const cancel = await dialog.getByRole('button', { name: 'Cancel' }).boundingBox();

    await page.keyboard.press('Control+l');
    const lock = page.getByTestId('lock-screen');
    await lock.waitFor();
    await focusOn(page, '[data-testid="lock-screen"] input[aria-label="PIN"]');
    await shot(page, 'lock-over-dialog-dark');
    // Neither a click where the dialog's Cancel lies, nor Escape, nor Tab reaches the dialog.
    await page.mouse.click(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await focusOn(page, '[data-testid="lock-screen"] *');
    await page.locator('[data-testid="lock-screen"] input[aria-label="PIN"]').focus();
    await page.keyboard.type(PINS.owner);
    assert.equal(await lock.getByLabel('PIN').inputValue(), PINS.owner);
    await page.keyboard.press('Enter');
    await lock.waitFor({ state: 'detached' });

    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('PIN').inputValue(), PINS.waiter1.slice(0, 2), 'the dialog is left as it was');
    await focusOn(page, '#switch-pin');
    await page.keyboard.type(PINS.waiter1.slice(2));
    await dialog.getByRole('button', { name: 'Switch User' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('signed-in-user').textContent(), 'Waiter 1');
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
    await chooseFromSelect(page, 'Switch to User', 'Waiter 1 (waiter)');
    await dialog.getByLabel('PIN').fill('0000');
    await dialog.getByRole('button', { name: 'Switch User' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Invalid username or PIN' }).waitFor();
    await dialog.getByLabel('PIN').fill(PINS.waiter1);
    await dialog.getByRole('button', { name: 'Switch User' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('signed-in-user').textContent(), 'Waiter 1');
    assert.deepEqual(errors, []);
  });
});

// Until the permission catalogue ships with the schema, a test database gets the part of it
// that these screens need; rows that already exist are kept.
const CATALOGUE_SQL = `
INSERT OR IGNORE INTO roles (id, name, description, is_system) VALUES
 ('role_owner','owner','Full system access',1), ('role_manager','manager','Day-to-day operations management',1),
 ('role_cashier','cashier','Billing and payment operations',1), ('role_waiter','waiter','Order taking and table service',1),
 ('role_kitchen','kitchen','Kitchen display and order preparation',1), ('role_bar','bar','Bar display and beverage preparation',1);
INSERT OR IGNORE INTO permissions (id, code, category, name, description) VALUES
 ('perm_screen_users','screen:users','SCREEN_ACCESS','Access User Management','View and manage users'),
 ('perm_order_create','order:create','ORDER_OPS','Create Orders','Create new orders'),
 ('perm_order_edit','order:edit','ORDER_OPS','Edit Orders','Modify existing orders'),
 ('perm_wastage_approve','wastage:approve','WASTAGE_OPS','Approve Wastage','Approve or reject wastage records'),
 ('perm_user_view','user:view','USER_OPS','View Users','View user list'),
 ('perm_user_create','user:create','USER_OPS','Create Users','Add new users'),
 ('perm_user_edit','user:edit','USER_OPS','Edit Users','Modify user details'),
 ('perm_user_delete','user:delete','USER_OPS','Delete Users','Deactivate users'),
 ('perm_user_reset_password','user:reset_password','USER_OPS','Reset Passwords','Reset user passwords'),
 ('perm_user_assign_role','user:assign_role','USER_OPS','Assign Roles','Change user roles'),
 ('perm_roles_manage','roles:manage','ROLE_OPS','Manage Roles','Create, update, and delete custom roles');
INSERT OR IGNORE INTO role_permissions_v2 (role_id, permission_id) SELECT 'role_owner', id FROM permissions;
`;

/** A host whose database holds at least the permissions the user and role screens need. */
async function hostWithCatalogue(moreSql = '') {
  const first = await host();
  if (!(await signInCommandsBuilt(first))) return null;
  await first.stop({ keepData: true });
  runSql(first.dataDir, CATALOGUE_SQL + moreSql);
  return host({ dataDir: first.dataDir });
}

/** The start page shows the billing screen; a user's account, users and roles are a click away. */
async function openAccount(page) {
  await fromUserMenu(page, 'My Account');
  await page.getByTestId('account-tab').waitFor();
}

async function openSettingsTab(page, name) {
  if ((await page.getByRole('tab', { name, exact: true }).count()) === 0) await openAccount(page);
  await page.getByRole('tab', { name, exact: true }).click();
}


describe('user management', () => {
  it('creates a user with a role, edits it, sets its PIN and deactivates it', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await hostWithCatalogue();
    if (skipUnlessBuilt(t, Boolean(h))) return;
    const { page, errors } = await open(h);
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');
    await openSettingsTab(page, 'Users');
    const tab = page.getByTestId('users-tab');
    await tab.getByText('6 users active').waitFor();
    await shot(page, 'users-tab-light');

    const dialog = page.getByRole('dialog');
    const expectFreshForm = async (how) => {
      for (const label of ['Username', 'Display Name', 'Password', 'Confirm Password', 'Email (optional)', 'Phone (optional)']) {
        assert.equal(await dialog.getByLabel(label, { exact: true }).inputValue(), '', `${label} is empty after ${how}`);
      }
      assert.equal(await dialog.getByLabel('Password', { exact: true }).getAttribute('type'), 'password', `password hidden after ${how}`);
      assert.equal((await dialog.getByLabel('Role').textContent()).trim(), 'Cashier', `role back to Cashier after ${how}`);
    };
    for (const [how, close] of [
      ['Cancel', () => dialog.getByRole('button', { name: 'Cancel' }).click()],
      ['Escape', () => page.keyboard.press('Escape')],
      ['the close button', () => dialog.getByRole('button', { name: 'Close' }).click()],
    ]) {
      await tab.getByRole('button', { name: 'Add User' }).click();
      await expectFreshForm(how);
      await dialog.getByLabel('Username').fill('halfway');
      await dialog.getByLabel('Display Name').fill('Half Way');
      await chooseFromSelect(page, 'Role', 'Waiter');
      await dialog.getByLabel('Password', { exact: true }).fill('Half2026x');
      await dialog.getByRole('button', { name: 'Show Password' }).click();
      await dialog.getByLabel('Email (optional)').fill('half@example.com');
      await close();
      await dialog.waitFor({ state: 'detached' });
    }
    await tab.getByRole('button', { name: 'Add User' }).click();
    await expectFreshForm('the close button');
    await assertTouchSized(dialog.getByRole('button', { name: 'Close' }), 'the close button');
    await dialog.getByLabel('Username').fill('New Cook');
    assert.equal(await dialog.getByLabel('Username').inputValue(), 'newcook');
    await dialog.getByLabel('Display Name').fill('New Cook');
    await chooseFromSelect(page, 'Role', 'Kitchen');
    await dialog.getByLabel('Password', { exact: true }).fill('Cook2026x');
    await dialog.getByLabel('Confirm Password').fill('Cook2026y');
    await dialog.getByRole('button', { name: 'Create User' }).click();
    await seenToast(page, 'Passwords do not match');
    await dialog.getByLabel('Confirm Password').fill('Cook2026x');
    await shot(page, 'users-create-dialog');
    await dialog.getByRole('button', { name: 'Create User' }).click();
    await seenToast(page, 'User "New Cook" created');
    await tab.getByRole('button', { name: 'Add User' }).click();
    await expectFreshForm('a creation');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    const row = tab.getByTestId('user-row-newcook');
    await row.getByText('Kitchen').waitFor();
    await tab.getByText('7 users active').waitFor();

    await row.getByRole('button', { name: 'Edit user' }).click();
    await dialog.getByLabel('Display Name').fill('Head Cook');
    await chooseFromSelect(page, 'Role', 'Cashier');
    await dialog.getByRole('button', { name: 'Save Changes' }).click();
    await seenToast(page, 'User "Head Cook" updated');
    await row.getByText('Head Cook').waitFor();
    await row.getByText('Cashier').waitFor();

    await row.getByRole('button', { name: 'Set PIN' }).click();
    await dialog.getByLabel('PIN (4-6 digits)').fill('9713');
    await dialog.getByLabel('Confirm PIN').fill('9714');
    await dialog.getByText('PINs do not match').waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Set PIN' }).isDisabled(), true);
    await dialog.getByLabel('Confirm PIN').fill('9713');
    await dialog.getByRole('button', { name: 'Set PIN' }).click();
    await seenToast(page, 'PIN set successfully');
    await row.getByText('PIN', { exact: true }).waitFor();

    assert.equal(await tab.getByTestId('user-row-owner').getByRole('button', { name: 'Deactivate user' }).count(), 0, 'no deactivation of oneself');
    await row.getByRole('button', { name: 'Deactivate user' }).click();
    await seenToast(page, 'User "Head Cook" deactivated');
    await tab.getByText('These users can no longer log in').waitFor();
    const inactive = tab.getByTestId('user-row-newcook');
    assert.equal(await inactive.getByRole('button').count(), 0, 'inactive rows offer no action');
    await tab.getByText('6 users active').waitFor();
    await shot(page, 'users-tab-after');
    assert.deepEqual(errors, []);
  });

  it("counts a PIN set on one's own row at once for the screen lock", async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await hostWithCatalogue("UPDATE users SET pin = NULL WHERE username = 'owner';");
    if (skipUnlessBuilt(t, Boolean(h))) return;
    const { page, errors } = await open(h);
    await page.getByRole('button', { name: 'Password', exact: true }).click();
    await page.getByLabel('Username').fill('owner');
    await page.getByLabel('Password', { exact: true }).fill(OWNER_PASSWORD);
    await page.keyboard.press('Enter');
    await signedIn(page, 'Owner');
    await page.keyboard.press('Control+l');
    await seenToast(page, 'Set up your PIN in user settings to use app lock');
    assert.equal(await page.getByTestId('lock-screen').count(), 0);
    // The notice starts below the top bar, however many rows it wraps to, and the menu
    // opened while it shows lies over it. The pointer resting on the notice keeps it up.
    // A notice is drawn above the window until it is mounted and then slides down, so it
    // is measured once mounted and at rest.
    const notice = page.locator('[data-sonner-toast][data-mounted="true"]').filter({ hasText: 'Set up your PIN' });
    await notice.hover();
    await settledWithin(notice);
    const bar = await page.getByTestId('pos-top-bar').boundingBox();
    assert.ok((await notice.boundingBox()).y >= bar.y + bar.height, 'the notice starts below the top bar');
    await page.getByRole('button', { name: 'User menu' }).focus();
    await page.keyboard.press('Enter');
    const myAccount = page.getByRole('menuitem', { name: 'My Account' });
    await myAccount.waitFor();
    await settled(page);
    assert.equal(await notice.isVisible(), true, 'the notice is still up');
    const onTop = await myAccount.evaluate((item) => {
      const box = item.getBoundingClientRect();
      return item.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
    assert.equal(onTop, true, '"My Account" lies over the notice');
    await page.keyboard.press('Escape');
    await myAccount.waitFor({ state: 'detached' });

    await openSettingsTab(page, 'Users');
    const own = page.getByTestId('users-tab').getByTestId('user-row-owner');
    await own.getByRole('button', { name: 'Set PIN' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('PIN (4-6 digits)').fill('8642');
    await dialog.getByLabel('Confirm PIN').fill('8642');
    await dialog.getByRole('button', { name: 'Set PIN' }).click();
    await seenToast(page, 'PIN set successfully');
    await openSettingsTab(page, 'My Account');
    await page.getByTestId('account-tab').getByText('Set', { exact: true }).waitFor();

    await page.keyboard.press('Control+l');
    const lock = page.getByTestId('lock-screen');
    await lock.getByLabel('PIN').fill('8642');
    await lock.getByRole('button', { name: 'Unlock' }).click();
    await lock.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  });
});

describe('role management', () => {
  it('creates a custom role with chosen permissions, and the user given it gains them', async (t) => {
    if (!chromium) return t.skip('no browser host');
    const h = await hostWithCatalogue();
    if (skipUnlessBuilt(t, Boolean(h))) return;
    const { context, page, errors } = await open(h, { colorScheme: 'dark' });
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');
    await openSettingsTab(page, 'Roles');
    const tab = page.getByTestId('roles-tab');
    await tab.getByText('No custom roles yet').waitFor();
    await tab.getByRole('button', { name: 'Add Role' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Create New Role').waitFor();
    await focusOn(page, '#role-name');
    // The picker's hidden check box inputs must not stretch the dialog's scrolling beyond its form.
    const overscroll = await dialog.evaluate((d) => d.scrollHeight - (d.querySelector('form').offsetTop + d.querySelector('form').offsetHeight));
    assert.ok(overscroll <= 48, `the dialog scrolls ${overscroll} px past its form`);
    const groups = await dialog.locator('[data-testid^="permission-group-"]').evaluateAll((els) => els.map((e) => e.dataset.testid.replace('permission-group-', '')));
    const known = groups.filter((g) => !['ROLE_OPS', 'WASTAGE_OPS'].includes(g));
    assert.deepEqual(groups.slice(known.length), ['ROLE_OPS', 'WASTAGE_OPS'], 'unnamed groups come last, alphabetically');
    assert.equal(await dialog.getByTestId('permission-group-ROLE_OPS').getByRole('checkbox').count(), 0, 'unnamed groups start closed');

    await dialog.getByLabel('Name').fill('S');
    await dialog.getByRole('checkbox', { name: 'Access User Management' }).click();
    await dialog.getByRole('button', { name: 'Create Role' }).click();
    await seenToast(page, 'Role name must be 2-50 characters');
    await dialog.getByLabel('Name').fill('Supervisor');
    await dialog.getByLabel('Description (optional)').fill('Runs the floor');
    await assertTouchSized(dialog.getByTestId('permission-group-USER_OPS').getByRole('button', { name: 'Select All' }), 'Select All');
    await dialog.getByTestId('permission-group-USER_OPS').getByRole('button', { name: 'Select All' }).click();
    await dialog.getByTestId('permission-group-USER_OPS').getByRole('button', { name: 'Deselect All' }).waitFor();
    await dialog.getByRole('checkbox', { name: 'Delete Users' }).click();
    // Without the billing screen the guard would send the role's holder elsewhere.
    await dialog.getByRole('checkbox', { name: 'Access Billing Screen' }).click();
    await dialog.getByText(/Permissions \(\d+ selected\)/).waitFor();
    const selected = Number((await dialog.getByText(/Permissions \(\d+ selected\)/).textContent()).match(/\d+/)[0]);
    await shot(page, 'role-dialog-dark');
    await dialog.getByRole('button', { name: 'Create Role' }).click();
    await seenToast(page, 'Role "Supervisor" created');
    const row = tab.getByTestId('role-row-Supervisor');
    await row.getByText(`${selected} permissions`).waitFor();
    await tab.getByText('1 custom role created').waitFor();
    await shot(page, 'roles-tab-dark');

    // No screen gives a custom role; the command does, and the holder gains its permissions.
    const roleId = await page.evaluate(async () => {
      const store = await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|load', { path: '.auth.dat' });
      const auth = await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|get', { rid: store, key: 'auth' });
      const roles = await window.__TAVOLYN_BRIDGE__.invoke('get_roles', { token: auth.token });
      const role = roles.find((r) => r.name === 'Supervisor');
      await window.__TAVOLYN_BRIDGE__.invoke('assign_role_to_user', { input: { userId: 'user-waiter-2', roleId: role.id }, token: auth.token });
      return role.id;
    });
    assert.ok(roleId);

    for (const name of ['My Account', 'Users', 'Roles']) await assertTouchSized(page.getByRole('tab', { name, exact: true }), `the ${name} tab`);

    // The deletion is held back until the test lets it go, to see the button while it runs.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/__host/invoke/delete_role', async (r) => {
      await held;
      await r.continue();
    });
    await row.getByRole('button', { name: 'Delete role' }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete Role' });
    await confirm.getByText('Are you sure you want to delete the role "Supervisor"?', { exact: false }).waitFor();
    const remove = confirm.getByRole('button', { name: 'Delete', exact: true });
    for (const [button, what] of [[remove, 'Delete'], [confirm.getByRole('button', { name: 'Cancel' }), 'Cancel']]) await assertTouchSized(button, what);
    await remove.click();
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Delete');
      return button?.disabled && button.querySelector('svg.animate-spin');
    });
    await shot(page, 'role-delete-running-dark');
    release();
    await seenToast(page, 'Failed to delete role: Cannot delete role: 1 users have this role');
    await page.unroute('**/__host/invoke/delete_role');

    await page.keyboard.press('Escape');
    await signOut(page);
    await pinSignIn(page, 'Waiter 2', PINS.waiter2);
    await signedIn(page, 'Waiter 2');
    await openSettingsTab(page, 'Roles');
    const seen = page.getByTestId('roles-tab');
    await seen.getByTestId('role-row-Supervisor').waitFor();
    assert.equal(await seen.getByRole('button', { name: 'Add Role' }).count(), 0);
    assert.equal(await seen.getByRole('button', { name: 'Delete role' }).count(), 0);
    assert.equal(await seen.getByTestId('role-row-owner').getByRole('button', { name: 'Edit role' }).count(), 0, 'system roles are not editable for a non-owner');
    assert.equal(await seen.getByTestId('role-row-Supervisor').getByRole('button', { name: 'Edit role' }).count(), 1);
    await context.close();
    assert.deepEqual(errors, []);
  });
});

describe('scrolling at the smallest window', () => {
  it('reaches the last control of every tab by the mouse wheel at 1024×768, and clicks it', async (t) => {
    if (!chromium) return t.skip('no browser host');
    // A staff list longer than the window, whatever the height of the screen's header.
    const h = await hostWithCatalogue(`INSERT INTO users (id, username, display_name, role, role_id, password_hash) VALUES
      ('u-extra-1', 'cashier2', 'Cashier 2', 'cashier', 'role_cashier', 'x'), ('u-extra-2', 'cashier3', 'Cashier 3', 'cashier', 'role_cashier', 'x'),
      ('u-extra-3', 'cashier4', 'Cashier 4', 'cashier', 'role_cashier', 'x'), ('u-extra-4', 'cashier5', 'Cashier 5', 'cashier', 'role_cashier', 'x');`);
    if (skipUnlessBuilt(t, Boolean(h))) return;
    const context = await chromium.browser.newContext({ viewport: { width: 1024, height: 768 } });
    await h.enter(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(`${h.base}/`);
    await page.getByTestId('login-screen').waitFor();
    await pinSignIn(page, 'Owner', PINS.owner);
    await signedIn(page, 'Owner');
    await shot(page, 'home-1024x768');
    await openAccount(page);

    // My Account: the sound switch, then "Change PIN" at the end.
    const account = page.getByTestId('account-tab');
    const changePin = account.getByRole('button', { name: 'Change PIN' });
    assert.ok(await belowTheWindow(page, changePin), '"Change PIN" starts out of view');
    await wheelToAndClick(page, account.getByRole('switch'), 'the alert sound switch');
    await seenToast(page, 'Alert sounds muted');
    await wheelToAndClick(page, changePin, '"Change PIN"');
    await page.getByRole('dialog', { name: 'Change PIN' }).waitFor();
    await shot(page, 'account-change-pin-1024x768');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    // Users: the last action of the last row.
    await wheelToAndClick(page, page.getByRole('tab', { name: 'Users', exact: true }), 'the Users tab');
    const users = page.getByTestId('users-tab');
    await users.getByText('10 users active').waitFor();
    const lastAction = users.getByRole('button').last();
    assert.equal(await lastAction.getAttribute('aria-label'), 'Deactivate user');
    assert.ok(await belowTheWindow(page, lastAction), 'the last row starts out of view');
    await wheelToAndClick(page, lastAction, "the last row's last action");
    await seenToast(page, 'deactivated');
    await users.getByText('9 users active').waitFor();

    // Roles: the Custom Roles section, then the role made from it.
    await wheelToAndClick(page, page.getByRole('tab', { name: 'Roles', exact: true }), 'the Roles tab');
    const roles = page.getByTestId('roles-tab');
    const createFirst = roles.getByRole('button', { name: 'Create First Role' });
    await createFirst.waitFor();
    assert.ok(await belowTheWindow(page, createFirst), 'the Custom Roles section starts out of view');
    await wheelToAndClick(page, createFirst, 'the Custom Roles section');
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Create New Role').waitFor();
    await dialog.getByLabel('Name').fill('Floor Lead');
    await dialog.getByRole('checkbox', { name: 'Access User Management' }).click();
    await dialog.getByRole('button', { name: 'Create Role' }).click();
    await seenToast(page, 'Role "Floor Lead" created');
    await dialog.waitFor({ state: 'detached' });
    const newRole = roles.getByTestId('role-row-Floor Lead');
    await newRole.waitFor();
    await wheelToAndClick(page, newRole.getByRole('button', { name: 'Delete role' }), 'the new role');
    await page.getByRole('dialog', { name: 'Delete Role' }).waitFor();
    await shot(page, 'roles-new-role-1024x768');
    await page.getByRole('dialog', { name: 'Delete Role' }).getByRole('button', { name: 'Cancel' }).click();
    await context.close();
    assert.deepEqual(errors, []);
  });
});
