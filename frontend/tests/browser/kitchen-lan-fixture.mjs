// The kitchen and the floor as a primary's local web server serves them: the wait for the
// server, a waiter's handheld through the captain routes, and the kitchen display in a browser
// of its own, signed in as the kitchen's user.
import { PINS, chromium } from './billing-fixture.mjs';
import { captainRoutes, captainSignIn, waitForWebServer } from './harness.mjs';

export { waitForWebServer };

/** One call of the captain routes, as the handheld app makes it: its status, JSON (when it is JSON) and text. */
export function captain(base, method, path, token, body) {
  return captainRoutes(base)(method, path, token, body);
}

/** A waiter's handheld signed in by PIN on `device`: its token. */
export const handheldSignIn = captainSignIn;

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
