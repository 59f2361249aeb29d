// A kitchen far behind, as its display meets it on a primary's local web server: with 130
// tickets open, the first screen holds the ones that have waited longest and every count is
// the kitchen's 130, not the page's 100; the later ones come on asking. With 120 ready and 22
// pending, the Ready tab and the pass both say 120, and a pickup at the pass takes one off
// both. Tickets come from the till, from a waiter's handheld (the captain routes) and from a
// kitchen that has kept them for hours, their times written in each writer's own form.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PINS, invokeAs, runSql, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, eventually, seenToast, settled, signOut, startLanPrimary } from './harness.mjs';
import { captain, handheldSignIn, keptTickets, kitchenScreen } from './kitchen-lan-fixture.mjs';

const hostBuilt = browserHostAvailable();
const SCREENS = [
  [1280, 800],
  [1024, 768],
];

let primary;
let webBase;

/** The badge of a status tab as a cook reads it, or null when it shows none. */
async function tabBadge(page, label) {
  const badge = page.getByRole('tab', { name: new RegExp(`^${label}`) }).locator('span');
  return (await badge.count()) === 0 ? null : Number(await badge.innerText());
}

async function tabBadges(page) {
  const out = {};
  for (const label of ['Active', 'Pending', 'Preparing', 'Ready']) out[label] = await tabBadge(page, label);
  return out;
}

const footer = (page) => page.getByTestId('kds-footer').innerText();
/** The KOT numbers of the cards on the page, in the order a cook reads them. */
const cardNumbers = (page, testId = 'kds-card') =>
  page.getByTestId(testId).evaluateAll((cards) => cards.map((c) => (c.getAttribute('aria-label') ?? '').replace(/^KOT /, '').replace(/ ready$/, '')));

/** The first card is `kotNumber`, whole on the first screen at every size; a screenshot of each. */
async function firstOnTheFirstScreen(page, testId, kotNumber, name) {
  for (const [width, height] of SCREENS) {
    await page.setViewportSize({ width, height });
    await settled(page);
    const first = page.getByTestId(testId).first();
    assert.match(await first.innerText(), new RegExp(kotNumber), `${width}x${height}: the first card`);
    const box = await first.boundingBox();
    assert.ok(box && box.y >= 0 && box.y + box.height <= height && box.x + box.width <= width, `${width}x${height}: ${kotNumber} is on the first screen`);
    await page.screenshot({ path: join(artifactsDir, `${name}-${width}x${height}.png`) });
  }
  await page.setViewportSize({ width: SCREENS[0][0], height: SCREENS[0][1] });
}

before(async () => {
  if (!hostBuilt) return;
  primary = await startLanPrimary();
  webBase = primary.webBase;
});

after(async () => {
  await primary?.stop();
});

describe('a kitchen far behind, on its display', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('shows the oldest of 130 open tickets first, counts all 130, and the pass agrees with the Ready tab at 120', async () => {
    // Hours of tickets nobody bumped, then one from a waiter's handheld and one from the till, just now.
    keptTickets(primary.dataDir, 0, 128, 180);
    const waiter = await handheldSignIn(webBase, 'waiter1', PINS.waiter1, 'hh-board');
    const order = await captain(webBase, 'POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T2', idempotencyKey: randomUUID() });
    assert.equal(order.status, 200, order.text);
    const line = await captain(webBase, 'POST', `/orders/${order.json.id}/items`, waiter, { itemId: 'item-3', quantity: 1, idempotencyKey: randomUUID() });
    assert.equal(line.status, 200, line.text);
    const handheld = await captain(webBase, 'POST', '/kots', waiter, { orderId: order.json.id });
    assert.equal(handheld.status, 200, handheld.text);
    const { page: till, context: tillContext } = await signIn(primary);
    const takeaway = await invokeAs(till, 'create_order', { input: { orderType: 'takeaway', customerName: 'Counter guest' } });
    await invokeAs(till, 'add_order_item', { orderId: takeaway.id, input: { itemId: 'item-3', quantity: 1, idempotencyKey: `${takeaway.id}-1` } });
    const [tillKot] = await invokeAs(till, 'create_kot', { input: { orderId: takeaway.id } });
    const newest = [handheld.json[0].kotNumber, tillKot.kotNumber];

    const { page, context, errors } = await kitchenScreen(webBase);
    await page.getByTestId('kds-card').first().waitFor();
    assert.deepEqual(await tabBadges(page), { Active: 130, Pending: 130, Preparing: null, Ready: null });
    assert.match(await footer(page), /^130 KOTs • Browser/);
    // The first screen is the kitchen's oldest work; the page holds 100 of the 130, oldest first.
    await firstOnTheFirstScreen(page, 'kds-card', 'K-LATE-000', 'kds-board-130-open');
    const firstPage = await cardNumbers(page);
    assert.equal(firstPage.length, 100);
    assert.deepEqual(firstPage.slice(0, 3), ['K-LATE-000', 'K-LATE-001', 'K-LATE-002'], 'by the instant each was made, whatever its form');
    for (const n of newest) assert.ok(!firstPage.includes(n), `${n} waits behind the older tickets`);
    // The 30 made last come on asking, at the bottom, after the 100 that waited longer.
    const more = page.getByRole('button', { name: 'Show 30 more' });
    const lastCard = await page.getByTestId('kds-card').last().boundingBox();
    assert.ok((await more.boundingBox()).y > lastCard.y, 'the later tickets are asked for below the first page');
    await more.click();
    await page.getByTestId('kds-card').filter({ hasText: newest[1] }).waitFor();
    const whole = await cardNumbers(page);
    assert.equal(whole.length, 130);
    assert.deepEqual(whole.slice(-2), newest);
    assert.equal(await page.getByRole('button', { name: /^Show .* more/ }).count(), 0);
    assert.match(await footer(page), /^130 KOTs/);

    // The kitchen works through the oldest: 120 ready now, and 12 more tickets came meanwhile (22 pending).
    keptTickets(primary.dataDir, 128, 12, 20);
    runSql(
      primary.dataDir,
      `UPDATE kots SET status = 'ready', ready_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-' || (200 - CAST(substr(id, 10) AS INTEGER)) || ' minutes')
       WHERE id BETWEEN 'kot-late-000' AND 'kot-late-119'`,
    );
    await page.getByRole('button', { name: 'Refresh (F5)' }).click();
    await page.getByTestId('kds-card').filter({ hasText: 'K-LATE-120' }).first().waitFor();
    await page.waitForFunction(() => /^22 KOTs/.test(document.querySelector('[data-testid="kds-footer"]')?.textContent ?? ''));
    assert.deepEqual(await tabBadges(page), { Active: 22, Pending: 22, Preparing: null, Ready: 120 });
    assert.equal((await cardNumbers(page))[0], 'K-LATE-120', 'the longest waiting of the 22 still to start');
    await page.getByRole('tab', { name: /^Ready/ }).click();
    await page.getByTestId('kds-card').filter({ hasText: 'K-LATE-000' }).waitFor();
    assert.match(await footer(page), /^120 KOTs/);
    assert.equal((await cardNumbers(page)).length, 100);
    await page.getByRole('button', { name: 'Show 20 more' }).waitFor();
    await firstOnTheFirstScreen(page, 'kds-card', 'K-LATE-000', 'kds-board-120-ready');

    // The pass says what the Ready tab says, its longest waiting first.
    await page.getByRole('button', { name: 'Expo View' }).click();
    await page.getByTestId('expo-card').first().waitFor();
    assert.match(await footer(page), /^120 ready/);
    assert.equal((await page.getByTestId('expo-card').count()), 100);
    await page.getByRole('button', { name: 'Show 20 more' }).waitFor();
    await firstOnTheFirstScreen(page, 'expo-card', 'K-LATE-000', 'kds-expo-120-ready');
    // A pickup at the pass takes one off both.
    await page.getByTestId('expo-card').first().getByRole('button', { name: 'Picked Up' }).click();
    assert.ok(await seenToast(page, 'Pickup confirmed!'));
    await page.waitForFunction(() => /^119 ready/.test(document.querySelector('[data-testid="kds-footer"]')?.textContent ?? ''));
    await page.getByRole('button', { name: 'Kitchen Board' }).click();
    await page.getByTestId('kds-card').first().waitFor();
    await eventually(async () => assert.equal(await tabBadge(page, 'Ready'), 119));

    assert.deepEqual(errors, []);
    await context.close();
    await signOut(till);
    await tillContext.close();
  });
});
