// The kitchen and the floor as a primary's local web server serves them: the wait for the
// server, a waiter's handheld through the captain routes, and the kitchen display in a browser
// of its own, signed in as the kitchen's user.
import assert from 'node:assert/strict';
import { PINS, chromium } from './billing-fixture.mjs';

/** Waits until the primary's local web server answers (its start-up waits up to 5 s for the sync server first). */
export async function waitForWebServer(base) {
  for (let i = 0; i < 150; i += 1) {
    try {
      const res = await fetch(`${base}/api/kds/auth/users`, { signal: AbortSignal.timeout(3_000) });
      if (res.ok) return;
    } catch {
      /* not yet */
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no web server at ${base}`);
}

/** One call of the captain routes, as the handheld app makes it: its status, JSON (when it is JSON) and text. */
export async function captain(base, method, path, token, body) {
  const res = await fetch(`${base}/api/captain${path}`, {
    method,
    headers: { ...(body ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(60_000),
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    /* a plain-text refusal */
  }
  return { status: res.status, json, text };
}

/** A waiter's handheld signed in by PIN on `device`: its token. */
export async function handheldSignIn(base, username, pin, device) {
  const r = await captain(base, 'POST', '/auth/login', null, { username, authType: 'pin', credential: pin, deviceId: device, deviceName: device });
  assert.equal(r.status, 200, r.text);
  return r.json.token;
}

/** The kitchen display at `path` in a browser of its own, signed in as the kitchen's user. */
export async function kitchenScreen(base, { path = '/kds', size: [width, height] = [1280, 800], initScript } = {}) {
  const context = await chromium.browser.newContext({ viewport: { width, height } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${base}${path}`);
  await page.getByRole('heading', { name: 'Kitchen Display System' }).waitFor({ timeout: 30_000 });
  await page.getByRole('radio', { name: /Kitchen/ }).click();
  for (const digit of PINS.kitchen1) await page.getByRole('button', { name: digit, exact: true }).click();
  await page.getByRole('button', { name: 'Access KDS' }).click();
  await page.getByTestId('kitchen-display').waitFor();
  return { context, page, errors };
}
