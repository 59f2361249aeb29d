// The kitchen display of a primary that has a year behind it, measured beside the same
// primary with nothing before it: the board's first paint, each poll in bytes and ms, a
// ticket from the till until the cook sees it, and the host's memory; the board travels
// compressed to a browser that takes it. Then, on the year: every allergen reads as its name,
// and a display whose server freezes for 10 s, three times over, comes back by itself with
// the ticket a waiter sent meanwhile, while a second tab of the device still takes it over.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PINS, invokeAs, signIn } from './billing-fixture.mjs';
import { captain as captainRoute, kitchenScreen as kitchenScreenAt, waitForWebServer } from './kitchen-lan-fixture.mjs';
import {
  DEMO_ENV,
  artifactsDir,
  browserHostAvailable,
  freePort,
  frontendDir,
  mainDatabase,
  runSql,
  settled,
  signOut,
  startBrowserHost,
  startDemoPrimary,
} from './harness.mjs';

const yearWriter = process.env.TAVOLYN_YEAR_WRITER ?? join(frontendDir, '..', 'build', 'tests', 'web_server', 'write_year_database');
const runnable = browserHostAvailable() && existsSync(yearWriter);
const SCREENS = [
  [1280, 800],
  [1024, 768],
];
const POLLS = 5;
const NEW_TICKETS = 3;

let primary;
let webPort;
let webBase;

/** What the display page notes of itself from its first script on: its first card, its longest task, and whether "Connection Replaced" ever showed. */
function watchTheBoard() {
  window.__kds = { firstCardAt: null, longestTask: 0, replacedSeen: false };
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__kds.longestTask = Math.max(window.__kds.longestTask, e.duration);
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    /* no long-task timing in this browser */
  }
  new MutationObserver(() => {
    if (window.__kds.firstCardAt === null && document.querySelector('[data-testid="kds-card"]')) window.__kds.firstCardAt = performance.now();
    if ([...document.querySelectorAll('h1')].some((h) => h.textContent === 'Connection Replaced')) window.__kds.replacedSeen = true;
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/** From now on, the time at which a card holding `text` is first on the page: `seenAt()` waits for it. */
async function watchForCard(page, text) {
  await page.evaluate((t) => {
    const has = () => [...document.querySelectorAll('[data-testid="kds-card"]')].some((c) => c.textContent.includes(t));
    window.__seen = new Promise((resolve) => {
      if (has()) return resolve(Date.now());
      const o = new MutationObserver(() => {
        if (!has()) return;
        o.disconnect();
        resolve(Date.now());
      });
      o.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  }, text);
  return { seenAt: () => page.evaluate(() => window.__seen) };
}

/** The kitchen display in a browser of its own, signed in as the kitchen's user, noting its first card, longest task and any "Connection Replaced". */
const kitchenScreen = (size = SCREENS[0]) => kitchenScreenAt(webBase, { size, initScript: watchTheBoard });

/** A takeaway order for `customer` with one line of `itemId`, and its ticket sent from the till. */
async function tillOrder(till, customer, itemId = 'item-3') {
  const order = await invokeAs(till, 'create_order', { input: { orderType: 'takeaway', customerName: customer } });
  await invokeAs(till, 'add_order_item', { orderId: order.id, input: { itemId, quantity: 1, idempotencyKey: `${order.id}-1` } });
  return order;
}

/** The program's resident memory in MB. */
function hostMemoryMb() {
  const line = readFileSync(`/proc/${primary.pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmRSS:'));
  return Math.round(Number(line.replace(/\D/g, '')) / 1024);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The board as a cook meets it on this primary: its first paint, its polls, new tickets from the till, the host's memory. */
async function measureTheBoard(name) {
  const { page: till, context: tillContext } = await signIn(primary);
  for (let i = 1; i <= 3; i += 1) {
    const order = await tillOrder(till, `${name} service ${i}`);
    await invokeAs(till, 'create_kot', { input: { orderId: order.id } });
  }
  const memoryBefore = hostMemoryMb();
  const { context, page, errors } = await kitchenScreen();
  const polls = [];
  page.on('requestfinished', async (req) => {
    if (!new URL(req.url()).pathname.startsWith('/api/kds/kots')) return;
    const [sizes, headers, res] = await Promise.all([req.sizes(), req.allHeaders(), req.response()]);
    polls.push({
      bytes: sizes.responseBodySize + sizes.responseHeadersSize,
      ms: Math.round(req.timing().responseEnd),
      accepts: headers['accept-encoding'] ?? '',
      coding: (await res.allHeaders())['content-encoding'] ?? '',
    });
  });
  // The first paint of a display that is signed in already, as a kitchen screen starts each morning.
  await page.reload();
  await page.getByTestId('kds-card').filter({ hasText: `${name} service 3` }).waitFor({ timeout: 30_000 });
  const firstPaint = Math.round(await page.evaluate(() => window.__kds.firstCardAt));
  for (let i = 0; i < POLLS; i += 1) {
    const done = page.waitForEvent('requestfinished', (req) => new URL(req.url()).pathname === '/api/kds/kots');
    await page.getByRole('button', { name: 'Refresh (F5)' }).click();
    await done;
  }
  const newTickets = [];
  for (let i = 1; i <= NEW_TICKETS; i += 1) {
    const customer = `${name} new ${i}`;
    const order = await tillOrder(till, customer);
    const card = await watchForCard(page, customer);
    const sentAt = Date.now();
    await invokeAs(till, 'create_kot', { input: { orderId: order.id } });
    newTickets.push((await card.seenAt()) - sentAt);
  }
  for (const [width, height] of SCREENS) {
    await page.setViewportSize({ width, height });
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, `kds-board-${name}-${width}x${height}.png`) });
  }
  const longestTask = Math.round(await page.evaluate(() => window.__kds.longestTask));
  assert.deepEqual(errors, []);
  await context.close();
  await signOut(till);
  await tillContext.close();
  return { firstPaint, polls, newTickets, longestTask, memoryBefore, memoryAfter: hostMemoryMb() };
}

/** A waiter's handheld, as the captain routes serve it: the answer's JSON, which must be a 200. */
async function captain(method, path, token, body) {
  const r = await captainRoute(webBase, method, path, token, body);
  assert.equal(r.status, 200, `${method} ${path}: ${r.text}`);
  return r.json;
}

before(async () => {
  if (!runnable) return;
  webPort = await freePort();
  webBase = `http://127.0.0.1:${webPort}`;
  primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: await freePort(), restPort: await freePort() });
  await waitForWebServer(webBase);
});

after(async () => {
  if (!primary) return;
  // A frozen program cannot hear its stop.
  try {
    process.kill(primary.pid, 'SIGCONT');
  } catch {
    /* already gone */
  }
  await primary.stop();
});

describe('the kitchen display on a year of tickets', { skip: !runnable && 'the program or its year writer is not built here' }, () => {
  it('paints, polls and shows a new ticket on a year as on an empty database, compressed', async (t) => {
    const empty = await measureTheBoard('empty');
    // The same primary with a year of a busy restaurant's tickets behind it.
    const dataDir = primary.dataDir;
    await primary.stop({ keepData: true });
    execFileSync(yearWriter, [mainDatabase(dataDir)], { stdio: ['ignore', 'ignore', 'inherit'] });
    primary = await startBrowserHost({ dataDir, env: { ...DEMO_ENV, TAVOLYN_WEB_PORT: String(webPort) } });
    await waitForWebServer(webBase);
    const year = await measureTheBoard('year');

    for (const [name, f] of Object.entries({ empty, year })) {
      t.diagnostic(
        `${name}: first paint ${f.firstPaint} ms; polls ${f.polls.map((p) => `${p.bytes} B/${p.ms} ms`).join(', ')}; ` +
          `new ticket on screen ${f.newTickets.join(', ')} ms; longest task ${f.longestTask} ms; host ${f.memoryBefore} → ${f.memoryAfter} MB`,
      );
    }
    for (const [name, f] of Object.entries({ empty, year })) {
      assert.ok(f.polls.length >= POLLS + 1, `${name}: every poll was seen`);
      for (const poll of f.polls) {
        assert.match(poll.accepts, /gzip/, `${name}: the browser asks for gzip`);
        assert.ok(poll.coding === 'gzip' || poll.coding === 'br', `${name}: a poll went as ${poll.coding || 'identity'}`);
      }
    }
    // A year adds ten done tickets to the board, nothing more.
    const yearBytes = Math.max(...year.polls.map((p) => p.bytes));
    assert.ok(yearBytes <= 50 * 1024, `a poll on a year is ${yearBytes} bytes`);
    assert.ok(yearBytes <= 2 * Math.max(...empty.polls.map((p) => p.bytes)) + 4096, 'a year barely changes the poll');
    // The goals' own figures are the benchmark's; here a year must not stand out from an empty
    // file by more than a loaded machine's spread (a year's whole history took seconds before).
    assert.ok(year.firstPaint <= 3 * empty.firstPaint + 1000, `first paint ${year.firstPaint} ms on a year, ${empty.firstPaint} ms empty`);
    const yearTicket = median(year.newTickets);
    assert.ok(yearTicket <= 3 * median(empty.newTickets) + 500, `a new ticket took ${yearTicket} ms to show on a year`);
  });

  it("names every allergen of a line in words the tablet draws with any font", async () => {
    const { page: till, context: tillContext } = await signIn(primary);
    runSql(primary.dataDir, "UPDATE menu_items SET contains_nuts = 1, contains_dairy = 1, is_vegan = 0 WHERE id = 'item-6'");
    const order = await tillOrder(till, 'Allergy table', 'item-6');
    const [kot] = await invokeAs(till, 'create_kot', { input: { orderId: order.id } });
    const drinks = await tillOrder(till, 'Chai table', 'item-7');
    const [barKot] = await invokeAs(till, 'create_kot', { input: { orderId: drinks.id } });
    await signOut(till);
    await tillContext.close();
    const { page, context } = await kitchenScreen();
    const card = page.getByTestId('kds-card').filter({ hasText: kot.kotNumber });
    await card.waitFor();
    for (const name of ['Nuts', 'Dairy']) {
      const mark = card.getByTestId('kds-allergen').filter({ hasText: name });
      assert.ok(await mark.isVisible(), `${name} is in sight`);
      assert.equal((await mark.innerText()).trim().toLowerCase(), name.toLowerCase());
    }
    // Nothing on the card is a picture that only a colour-emoji font draws.
    assert.doesNotMatch(await card.innerText(), /\p{Extended_Pictographic}/u);
    for (const [width, height] of SCREENS) {
      await page.setViewportSize({ width, height });
      await card.scrollIntoViewIfNeeded();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `kds-allergens-${width}x${height}.png`) });
      assert.ok(await card.getByTestId('kds-allergen').first().isVisible());
    }
    // A station's board is asked for that station's tickets alone, and offers the others still.
    const station = page.getByLabel('Station');
    await station.selectOption('bar');
    await page.getByTestId('kds-card').filter({ hasText: barKot.kotNumber }).waitFor();
    assert.equal(await card.count(), 0, "the kitchen's ticket is not on the bar's board");
    await station.selectOption('kitchen');
    await card.waitFor();
    assert.equal(await page.getByTestId('kds-card').filter({ hasText: barKot.kotNumber }).count(), 0);
    // The pass is one tap from the board, and the board one tap from the pass.
    await page.getByRole('button', { name: 'Expo View' }).click();
    await page.getByRole('heading', { name: 'Expo: Food Pass' }).waitFor();
    await page.getByRole('button', { name: 'Kitchen Board' }).click();
    await page.getByRole('tab', { name: /^Active/ }).waitFor();
    await context.close();
  });

  it("shows a station's board behind by more than a page its longest waiting tickets first, and the later ones on asking", async () => {
    runSql(
      primary.dataDir,
      "INSERT INTO orders (id, order_number, order_type, status, business_date, terminal_id, created_at, updated_at) " +
        "VALUES ('behind', 'BEHIND', 'takeaway', 'active', date('now'), 'T1', datetime('now'), datetime('now')); " +
        'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 105) ' +
        "INSERT INTO kots (id, order_id, kot_number, station, status, terminal_id, created_at) SELECT 'behind-' || i, 'behind', " +
        "printf('K-B-%03d', i), 'tandoor', 'pending', 'T1', strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (200 - i) || ' minutes') FROM n;",
    );
    const { page, context } = await kitchenScreen();
    await page.goto(`${webBase}/kds/tandoor`);
    const cards = page.getByTestId('kds-card');
    await cards.filter({ hasText: 'K-B-001' }).waitFor();
    assert.match(await cards.first().innerText(), /K-B-001/);
    const more = page.getByRole('button', { name: 'Show 5 more' });
    await more.waitFor();
    assert.equal(await cards.count(), 100, 'the first page');
    assert.match(await page.getByTestId('kds-footer').innerText(), /^105 KOTs/, "the station's count, not the page's");
    assert.equal(await cards.filter({ hasText: 'K-B-101' }).count(), 0, 'the latest wait for the next page');
    await more.click();
    await cards.filter({ hasText: 'K-B-105' }).waitFor();
    assert.equal(await cards.count(), 105);
    await more.waitFor({ state: 'detached' });
    await context.close();
    // The kitchen catches up: what is sent next is on the first screen again.
    runSql(primary.dataDir, "UPDATE kots SET status = 'completed' WHERE order_id = 'behind'");
  });

  it('comes back by itself after each of three 10 s freezes with the ticket sent meanwhile, and a second tab still takes over', async (t) => {
    const waiter = await captain('POST', '/auth/login', null, {
      username: 'waiter1',
      authType: 'pin',
      credential: PINS.waiter1,
      deviceId: 'hh-freeze',
      deviceName: 'hh-freeze',
    });
    const { page, context, errors } = await kitchenScreen();
    const footer = page.getByTestId('kds-footer');
    await footer.getByText('Live', { exact: true }).waitFor();
    for (let round = 1; round <= 3; round += 1) {
      const order = await captain('POST', '/orders', waiter.token, { orderType: 'dine_in', tableNumber: `T${round + 1}`, idempotencyKey: randomUUID() });
      await captain('POST', `/orders/${order.id}/items`, waiter.token, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() });
      process.kill(primary.pid, 'SIGSTOP');
      const frozenAt = Date.now();
      let sent;
      try {
        // The waiter sends the ticket while the primary is frozen; it is taken once it thaws.
        sent = captain('POST', '/kots', waiter.token, { orderId: order.id });
        sent.catch(() => undefined);
        await footer.getByText('Reconnecting...', { exact: true }).waitFor({ timeout: 15_000 });
        // The freeze itself lasts 10 s: that is the fault this road meets, not a wait for an answer.
        await new Promise((r) => setTimeout(r, Math.max(0, 10_000 - (Date.now() - frozenAt))));
      } finally {
        process.kill(primary.pid, 'SIGCONT');
      }
      const thawedAt = Date.now();
      const [kot] = await sent;
      await page.getByTestId('kds-card').filter({ hasText: kot.kotNumber }).waitFor({ timeout: 20_000 });
      const shown = Date.now() - thawedAt;
      await footer.getByText('Live', { exact: true }).waitFor();
      assert.equal(await page.evaluate(() => window.__kds.replacedSeen), false, `round ${round}: "Connection Replaced" showed with no other tab`);
      t.diagnostic(`round ${round}: ${kot.kotNumber} on screen ${shown} ms after the thaw, with no tap`);
    }
    await page.screenshot({ path: join(artifactsDir, 'kds-after-freezes-1280x800.png') });

    // A second tab of the same browser is the same device: the first is told so.
    const second = await context.newPage();
    await second.goto(`${webBase}/kds`);
    await second.getByTestId('kitchen-display').waitFor();
    await page.getByRole('heading', { name: 'Connection Replaced' }).waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });
});
