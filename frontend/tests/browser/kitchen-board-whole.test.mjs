// A kitchen display that has loaded every open ticket keeps them all: a ticket sent after it
// joins the board by itself, whether the last page was full (200 open, two pages of 100) or
// not (201), with no "Show more" to tap; and the pass, holding its 100 ready tickets, takes the
// next one made ready alike. Tickets come from the till and from a waiter's handheld, on a
// primary's local web server.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PINS, invokeAs, querySql, runSql, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, settled, signOut, startLanPrimary } from './harness.mjs';
import { captain, handheldSignIn, keptTickets, kitchenScreen } from './kitchen-lan-fixture.mjs';

const hostBuilt = browserHostAvailable();
// A ticket the kitchen is sent shows on a board that holds everything within this, by itself.
const SHOWS_WITHIN_MS = 5_000;

let primary;

before(async () => {
  if (!hostBuilt) return;
  primary = await startLanPrimary();
});

after(async () => {
  await primary?.stop();
});

const cards = (page, testId = 'kds-card') => page.getByTestId(testId);
const showMore = (page) => page.getByRole('button', { name: /^Show .*more/ });

/** Taps "Show … more" until the board has no more to offer, then checks that it holds `count` cards and counts as many. */
async function loadEverything(page, count) {
  await cards(page).first().waitFor();
  while ((await cards(page).count()) < count) {
    const before = await cards(page).count();
    await showMore(page).click();
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="kds-card"]').length > n, before);
  }
  await settled(page);
  assert.equal(await cards(page).count(), count);
  assert.equal(await showMore(page).count(), 0, `nothing more to show with all ${count} loaded`);
  assert.match(await page.getByTestId('kds-footer').innerText(), new RegExp(`^${count} KOTs`));
}

/**
 * Readies an order with `prepare()`, sends its ticket with the function that answers, and waits,
 * without a tap, for the ticket on every one of `pages`: how long each took from the sending.
 */
async function showsByItself(pages, prepare, testId = 'kds-card') {
  const send = await prepare();
  const sentAt = Date.now();
  const kotNumber = await send();
  const took = [];
  for (const page of pages) {
    await cards(page, testId).filter({ hasText: kotNumber }).waitFor({ timeout: SHOWS_WITHIN_MS - (Date.now() - sentAt) });
    took.push(Date.now() - sentAt);
  }
  return { kotNumber, took };
}

describe('a kitchen display holding every open ticket', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('shows a new ticket by itself after a full last page (200 open) and a part-full one (201)', async () => {
    keptTickets(primary.dataDir, 0, 200, 240);
    const { page: till, context: tillContext } = await signIn(primary);
    const tillTicket = async () => {
      const order = await invokeAs(till, 'create_order', { input: { orderType: 'takeaway', customerName: 'Counter guest' } });
      await invokeAs(till, 'add_order_item', { orderId: order.id, input: { itemId: 'item-3', quantity: 1, idempotencyKey: `${order.id}-1` } });
      return async () => (await invokeAs(till, 'create_kot', { input: { orderId: order.id } }))[0].kotNumber;
    };
    const waiter = await handheldSignIn(primary.webBase, 'waiter1', PINS.waiter1, 'hh-whole');
    const handheldTicket = async () => {
      const order = await captain(primary.webBase, 'POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T3', idempotencyKey: randomUUID() });
      assert.equal(order.status, 200, order.text);
      const line = await captain(primary.webBase, 'POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-3', quantity: 1, idempotencyKey: randomUUID() });
      assert.equal(line.status, 200, line.text);
      return async () => {
        const kot = await captain(primary.webBase, 'POST', '/kots', waiter, { orderId: order.json.id });
        assert.equal(kot.status, 200, kot.text);
        return kot.json[0].kotNumber;
      };
    };

    // 200 open, both pages of 100 loaded: the last page is full.
    const full = await kitchenScreen(primary.webBase);
    await loadEverything(full.page, 200);
    const fromTill = await showsByItself([full.page], tillTicket);
    console.log(`200 open, all loaded: ${fromTill.kotNumber} from the till showed in ${fromTill.took[0]} ms`);
    await loadEverything(full.page, 201);

    // 201 open on a second display, loaded to its part-full third page; a handheld's ticket reaches both.
    const partFull = await kitchenScreen(primary.webBase, { size: [1024, 768] });
    await loadEverything(partFull.page, 201);
    const fromHandheld = await showsByItself([full.page, partFull.page], handheldTicket);
    console.log(`201 open, all loaded: ${fromHandheld.kotNumber} from a handheld showed in ${fromHandheld.took.join(' and ')} ms`);
    for (const { page } of [full, partFull]) {
      await loadEverything(page, 202);
      // The newest is the last card, after every ticket that waited longer, and no "Show more" below it.
      assert.match(await cards(page).last().innerText(), new RegExp(fromHandheld.kotNumber));
      await cards(page).last().scrollIntoViewIfNeeded();
      const { width, height } = page.viewportSize();
      await page.screenshot({ path: join(artifactsDir, `kds-board-whole-202-${width}x${height}.png`) });
    }

    // The pass holds the 100 longest ready, one full page; the handheld's ticket made ready at the till joins it.
    runSql(
      primary.dataDir,
      `UPDATE kots SET status = 'ready', ready_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (200 - CAST(substr(id, 10) AS INTEGER)) || ' minutes')
       WHERE id BETWEEN 'kot-late-000' AND 'kot-late-099'`,
    );
    const pass = partFull.page;
    await pass.getByRole('button', { name: 'Expo View' }).click();
    await pass.waitForFunction(() => /^100 ready/.test(document.querySelector('[data-testid="kds-footer"]')?.textContent ?? ''));
    await pass.getByTestId('expo-card').nth(99).waitFor();
    assert.equal(await cards(pass, 'expo-card').count(), 100);
    assert.equal(await showMore(pass).count(), 0, 'nothing more to show with all 100 ready loaded');
    const [{ id: handheldKot }] = JSON.parse(querySql(primary.dataDir, `SELECT id FROM kots WHERE kot_number = '${fromHandheld.kotNumber}'`));
    const madeReady = await showsByItself(
      [pass],
      async () => async () => {
        await invokeAs(till, 'update_kot_status', { id: handheldKot, input: { status: 'ready' } });
        return fromHandheld.kotNumber;
      },
      'expo-card',
    );
    console.log(`100 ready, all on the pass: ${madeReady.kotNumber} made ready showed in ${madeReady.took[0]} ms`);
    await cards(pass, 'expo-card').last().scrollIntoViewIfNeeded();
    await pass.screenshot({ path: join(artifactsDir, 'kds-pass-whole-101-1024x768.png') });
    assert.equal(await cards(pass, 'expo-card').count(), 101);
    assert.equal(await showMore(pass).count(), 0);

    for (const { context, errors } of [full, partFull]) {
      assert.deepEqual(errors, []);
      await context.close();
    }
    await signOut(till);
    await tillContext.close();
  });
});
