// The billing screen's KOT panel against the real program: cancelling the only KOT of a
// dine-in order releases its table, and a KOT being prepared asks a manager PIN of four to
// six digits.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, invokeAs, querySql, shot, signIn } from './billing-fixture.mjs';

async function kotOnTable(page, table, itemId = 'item-3') {
  const order = await invokeAs(page, 'create_order', { input: { orderType: 'dine_in', tableNumber: table } });
  await invokeAs(page, 'add_order_item', { orderId: order.id, input: { itemId, quantity: 2, idempotencyKey: `${order.id}-1` } });
  const [kot] = await invokeAs(page, 'create_kot', { input: { orderId: order.id } });
  return { order, kot };
}

describe('KOT panel', () => {
  it('cancels the only pending KOT of a dine-in order, cancelling the order and releasing the table', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const { order, kot } = await kotOnTable(page, 'T1');
    assert.equal(kot.kotNumber, 'K-T1-001');

    await page.getByRole('button', { name: /^KOTs/ }).click();
    const panel = page.getByRole('dialog', { name: 'Kitchen Orders (KOT)' });
    await panel.getByRole('heading', { name: 'KITCHEN (1 order)' }).waitFor();
    const card = panel.getByTestId('kot-panel-card').filter({ hasText: 'K-T1-001' });
    await card.getByText('2x Veg Spring Roll').waitFor();
    await card.getByText('Pending').waitFor();
    await card.getByRole('button', { name: 'Start' }).waitFor();
    await shot(page, 'kot-panel-1280x800');
    await card.getByRole('button', { name: 'Cancel KOT' }).click();

    const dialog = page.getByRole('dialog', { name: 'Cancel KOT' });
    await dialog.getByText('Cancel this KOT?').waitFor();
    await dialog.getByText('Inventory will be restored automatically.').waitFor();
    await dialog.getByText('1 item in this KOT').waitFor();
    assert.equal(await dialog.getByLabel('Manager PIN').count(), 0);
    // "Other" left blank is refused before anything is sent.
    await dialog.getByRole('button', { name: 'Other' }).click();
    await dialog.getByPlaceholder('Enter reason...').fill('   ');
    await dialog.getByRole('button', { name: 'Cancel KOT' }).click();
    await dialog.getByText('Please provide a reason').waitFor();
    assert.equal(JSON.parse(querySql(h.dataDir, `SELECT status FROM kots WHERE id = '${kot.id}'`))[0].status, 'pending');
    await dialog.getByRole('button', { name: 'Customer cancelled' }).click();
    await dialog.getByRole('button', { name: 'Cancel KOT' }).click();
    await page.getByText('KOT K-T1-001 cancelled, order cancelled, table released').waitFor();
    await dialog.waitFor({ state: 'detached' });
    await panel.getByText('No active kitchen orders').waitFor();

    await eventually(() => {
      assert.deepEqual(JSON.parse(querySql(h.dataDir, `SELECT status FROM orders WHERE id = '${order.id}'`)), [{ status: 'cancelled' }]);
      assert.deepEqual(JSON.parse(querySql(h.dataDir, "SELECT status FROM tables WHERE table_number = 'T1'")), [{ status: 'available' }]);
      assert.deepEqual(JSON.parse(querySql(h.dataDir, `SELECT status FROM kots WHERE id = '${kot.id}'`)), [{ status: 'cancelled' }]);
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('asks a KOT being prepared for a manager PIN of up to six digits, keeping only digits', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, context } = await signIn(h);
    const { kot } = await kotOnTable(page, 'T2');
    await invokeAs(page, 'update_kot_status', { id: kot.id, input: { status: 'acknowledged' } });
    await invokeAs(page, 'update_kot_status', { id: kot.id, input: { status: 'preparing' } });

    await page.getByRole('button', { name: /^KOTs/ }).click();
    const panel = page.getByRole('dialog', { name: 'Kitchen Orders (KOT)' });
    const card = panel.getByTestId('kot-panel-card').filter({ hasText: kot.kotNumber });
    await card.getByRole('button', { name: 'Ready' }).waitFor();
    await card.getByRole('button', { name: 'Cancel KOT' }).click();
    const dialog = page.getByRole('dialog', { name: 'Cancel KOT' });
    await dialog.getByText('This KOT is being prepared').waitFor();
    await dialog.getByText('Ingredients already used will be recorded as wastage. Manager approval required.').waitFor();
    const pin = dialog.getByLabel('Manager PIN');
    await eventually(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder')).then((p) => assert.equal(p, 'Enter manager PIN')));
    const confirm = dialog.getByRole('button', { name: 'Cancel KOT' });
    await pin.pressSequentially('1a2');
    assert.equal(await pin.inputValue(), '12');
    assert.equal(await confirm.isDisabled(), true);
    await pin.pressSequentially('9b99x9');
    assert.equal(await pin.inputValue(), '129999', 'six digits, letters dropped');
    assert.equal(await confirm.isDisabled(), false);
    await shot(page, 'kot-cancel-pin-1280x800');
    await confirm.click();
    // A wrong PIN: the back end's refusal is shown, the PIN emptied and focused, the KOT kept.
    await dialog.getByRole('alert').filter({ hasText: /pin/i }).waitFor();
    assert.equal(await pin.inputValue(), '');
    assert.equal(await pin.evaluate((el) => el === document.activeElement), true);
    assert.equal(JSON.parse(querySql(h.dataDir, `SELECT status FROM kots WHERE id = '${kot.id}'`))[0].status, 'preparing');
    await context.close();
  });
});
