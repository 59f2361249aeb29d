// The kitchen and the floor as a primary's local web server serves them: the wait for the
// server, a waiter's handheld through the captain routes, and the kitchen display in a browser
// of its own, signed in as the kitchen's user.
import { PINS, chromium, runSql } from './billing-fixture.mjs';
import { captainRoutes, captainSignIn, waitForWebServer } from './harness.mjs';

export { waitForWebServer };

/** One call of the captain routes, as the handheld app makes it: its status, JSON (when it is JSON) and text. */
export function captain(base, method, path, token, body) {
  return captainRoutes(base)(method, path, token, body);
}

/** A waiter's handheld signed in by PIN on `device`: its token. */
export const handheldSignIn = captainSignIn;

/**
 * The kitchen display at `path` in a browser of its own, signed in as the kitchen's user;
 * `beforeOpen(page)` runs before the page is opened (to route its calls or its socket).
 */
export async function kitchenScreen(base, { path = '/kds', size: [width, height] = [1280, 800], initScript, beforeOpen } = {}) {
  const context = await chromium.browser.newContext({ viewport: { width, height } });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  await beforeOpen?.(page);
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

/**
 * `count` tickets the kitchen of the primary whose data folder is `dataDir` has kept from
 * "K-LATE-" and `first` on, the first made `from` minutes ago and each later one a minute after
 * it, one line each; every other one's time is written as UTC and the rest as local time at
 * +05:30, as a handheld and a till write theirs.
 */
export function keptTickets(dataDir, first, count, from) {
  runSql(
    dataDir,
    `WITH RECURSIVE n(i) AS (SELECT ${first} UNION ALL SELECT i + 1 FROM n WHERE i < ${first + count - 1})
     INSERT INTO orders (id, order_number, order_type, status, customer_name, business_date, terminal_id, created_at, updated_at)
     SELECT printf('late-%03d', i), printf('LATE-%03d', i), 'takeaway', 'active', printf('Guest %03d', i), date('now'), 'T1',
            strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (${from} - i + ${first}) || ' minutes'),
            strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (${from} - i + ${first}) || ' minutes') FROM n;
     WITH RECURSIVE n(i) AS (SELECT ${first} UNION ALL SELECT i + 1 FROM n WHERE i < ${first + count - 1})
     INSERT INTO kots (id, order_id, kot_number, station, status, business_date, terminal_id, created_at)
     SELECT printf('kot-late-%03d', i), printf('late-%03d', i), printf('K-LATE-%03d', i), 'kitchen', 'pending', date('now'), 'T1',
            CASE i % 2 WHEN 0 THEN strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (${from} - i + ${first}) || ' minutes')
                 ELSE strftime('%Y-%m-%dT%H:%M:%S+05:30', 'now', '+330 minutes', '-' || (${from} - i + ${first}) || ' minutes') END FROM n;
     WITH RECURSIVE n(i) AS (SELECT ${first} UNION ALL SELECT i + 1 FROM n WHERE i < ${first + count - 1})
     INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
     SELECT printf('kl-late-%03d', i), printf('kot-late-%03d', i), printf('ol-late-%03d', i), 'Dal Makhani', 1, 'pending',
            strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (${from} - i + ${first}) || ' minutes') FROM n;`,
  );
}
