// A freed table and the next guests' order, as the till's floor and a handheld show them, against
// a primary with its LAN web server and the handheld driven through the captain routes: paid,
// the table is available on the card, in the totals and on the handheld; once the waiter opens
// the next guests' order there, empty yet, the card, the totals and the handheld all say it is
// occupied by that order, held by the waiter, at 1280x800 and 1024x768.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { PINS, invokeAs, querySql, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, captainRoutes, captainSignIn, lanPrimaryForFile, settled } from './harness.mjs';
import { SIZES } from './till-controls.mjs';

const hostBuilt = browserHostAvailable();

const lan = lanPrimaryForFile(hostBuilt);

const captain = (...call) => captainRoutes(lan.webBase)(...call);

/** The handheld's word on a table: its status and who holds it. */
async function onHandheld(token, number) {
  const r = await captain('GET', '/tables', token);
  assert.equal(r.status, 200, r.text);
  const t = r.json.find((x) => x.tableNumber === number);
  return `${t.status} ${t.lockedByName ?? '-'}`;
}

/** The handheld's count of a section's tables: available/occupied. */
async function handheldCounts(token, section) {
  const r = await captain('GET', '/tables/sections', token);
  assert.equal(r.status, 200, r.text);
  const s = r.json.find((x) => x.section === section);
  return `${s.available}/${s.occupied}`;
}

describe('a freed table and the next guests on every floor', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it('shows the table free once paid, and taken by the next order on the card, the totals and the handheld', async () => {
    const { primary, webBase } = lan;
    const { page, context, errors } = await signIn(primary);
    const waiter = await captainSignIn(webBase, 'waiter1', PINS.waiter1, 'hh-floor');
    const [{ section, tables }] = JSON.parse(querySql(primary.dataDir, "SELECT section, (SELECT COUNT(*) FROM tables) AS tables FROM tables WHERE table_number = 'T2'"));
    const inSection = JSON.parse(querySql(primary.dataDir, `SELECT COUNT(*) AS n FROM tables WHERE section = '${section}'`))[0].n;

    // The waiter's guests at T2: ordered, sent, the table let go, and the bill paid at the till.
    const first = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T2', idempotencyKey: randomUUID() });
    assert.equal(first.status, 200, first.text);
    assert.equal((await captain('POST', `/orders/${first.json.id}/items`, waiter, { itemId: 'item-4', quantity: 1, idempotencyKey: randomUUID() })).status, 200);
    assert.equal((await captain('POST', '/kots', waiter, { orderId: first.json.id })).status, 200);
    assert.equal((await captain('DELETE', '/tables/tbl-2/lock', waiter)).json.success, true);
    const [{ grand_total: bill }] = JSON.parse(querySql(primary.dataDir, `SELECT grand_total FROM orders WHERE id = '${first.json.id}'`));
    const paid = await invokeAs(page, 'create_payment', { input: { orderId: first.json.id, amount: bill, paymentMethod: 'cash', idempotencyKey: randomUUID() } });
    assert.ok(!paid?.error, JSON.stringify(paid));

    await page.getByRole('button', { name: 'Select Table' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const t2 = picker.getByTestId('table-card').filter({ has: page.getByText('T2', { exact: true }) });
    const totals = picker.getByTestId('table-totals');
    await t2.getByText('Available', { exact: true }).waitFor({ timeout: 15_000 });
    await totals.getByText(`Available: ${tables}`, { exact: true }).waitFor();
    await totals.getByText('Occupied: 0', { exact: true }).waitFor();
    assert.equal(await onHandheld(waiter, 'T2'), 'available -');
    assert.equal(await handheldCounts(waiter, section), `${inSection}/0`);

    // The next guests: the waiter opens their order at T2, nothing on it yet.
    const next = await captain('POST', '/orders', waiter, { orderType: 'dine_in', tableNumber: 'T2', idempotencyKey: randomUUID() });
    assert.equal(next.status, 200, next.text);
    const number = next.json.orderNumber;

    // The card, the totals and the handheld say one thing: taken by that order, the waiter holding it.
    await t2.getByText(`#${number}`).waitFor({ timeout: 15_000 });
    await t2.getByTestId('table-lock-badge').filter({ hasText: 'Waiter 1' }).waitFor({ timeout: 15_000 });
    await totals.getByText(`Available: ${tables - 1}`, { exact: true }).waitFor({ timeout: 15_000 });
    await totals.getByText('Occupied: 1', { exact: true }).waitFor();
    assert.equal(await t2.getByText('Available', { exact: true }).count(), 0);
    assert.equal(await t2.getByText('Locked by Waiter 1', { exact: true }).count(), 0, 'an occupied card shows its bill, the holder on its badge');
    assert.equal(await t2.getByRole('button', { name: /^T2\b/ }).getAttribute('title'), "Open on Waiter 1's handheld");
    assert.equal(await onHandheld(waiter, 'T2'), 'occupied Waiter 1');
    assert.equal(await handheldCounts(waiter, section), `${inSection - 1}/1`);
    // The section's button counts what is available there.
    const sectionButton = picker.getByRole('group', { name: 'Sections' }).getByRole('button', { name: new RegExp(`^${section}`) });
    assert.equal((await sectionButton.innerText()).trim(), inSection - 1 > 0 ? `${section} (${inSection - 1})` : section);

    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await t2.getByTestId('table-lock-badge').filter({ hasText: 'Waiter 1' }).waitFor();
      await totals.getByText('Occupied: 1', { exact: true }).waitFor();
      await page.screenshot({ path: join(artifactsDir, `floor-next-guests-${width}x${height}.png`) });
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});
