// The table sheet and the refunds panel against the real program: the floor by section in its
// colours, booking and confirming a reservation by keys, the wait-list's estimate, and a paid
// order refunded from "Refunds & Voids" with its credit note shown as a refund.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, host, invokeAs, payTakeawayInCash, querySql, runSql, settled, settledWithin, shot, signIn, tillCalls } from './billing-fixture.mjs';
import { fromMoreMenu, seenToast } from './harness.mjs';

const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');
const SIZES = [
  [1280, 800],
  [1024, 768],
];

/** Fills the floor to 30 tables over three sections, and gives a few their other states. */
async function thirtyTables(page, h) {
  const have = rows(h, 'SELECT table_number FROM tables').map((r) => r.table_number);
  const sections = ['main', 'outdoor', 'patio'];
  for (let i = 1; have.length < 30; i += 1) {
    const number = `F${i}`;
    if (have.includes(number)) continue;
    await invokeAs(page, 'create_table', { tableNumber: number, section: sections[i % 3], capacity: 2 + (i % 5) });
    have.push(number);
  }
  runSql(h.dataDir, "UPDATE tables SET status = 'occupied' WHERE table_number = 'F1'");
  runSql(h.dataDir, "UPDATE tables SET status = 'reserved' WHERE table_number = 'F2'");
  runSql(h.dataDir, "UPDATE tables SET status = 'blocked' WHERE table_number = 'F3'");
}

const card = (sheet, number) => sheet.getByTestId('table-card').filter({ has: sheet.page().getByRole('button', { name: new RegExp(`^${number}\\b`) }) });
/** Requests the program refused, by command and answer; the browser logs each as a console error. */
function watchRefusals(page) {
  const refused = [];
  page.on('response', async (r) => r.status() >= 400 && r.url().includes('/__host/invoke/') && refused.push(`${r.url().split('/').pop()}: ${await r.text()}`));
  return refused;
}
const browserLines = (errors) => errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4'));
/** Light or dark as the system would ask for it, with the theme's class set at once. */
async function scheme(page, name) {
  await page.emulateMedia({ colorScheme: name });
  await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), name === 'dark');
  // The sheet fades its colours over; the picture is of the settled screen.
  await settled(page);
}
const borderOf = (locator) => locator.evaluate((el) => getComputedStyle(el).borderTopColor);

describe('table sheet', () => {
  it('shows the floor by section in status colours, and moves, picks and leaves by keys', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const refused = watchRefusals(page);
    await thirtyTables(page, h);
    await page.getByRole('button', { name: 'Select Table' }).click();
    const sheet = page.getByRole('dialog', { name: 'Select Table' });
    await sheet.getByText('Choose an available table for dine-in service').waitFor();
    await sheet.getByTestId('table-card').nth(29).waitFor();
    assert.equal(await sheet.getByTestId('table-card').count(), 30);
    for (const s of ['main', 'outdoor', 'patio']) await sheet.getByRole('heading', { name: s, exact: true }).waitFor();
    const totals = sheet.getByTestId('table-totals');
    for (const text of ['Occupied: 1', 'Reserved: 1', 'Blocked: 1']) await totals.getByText(text).waitFor();

    // Each status has its own colour; an occupied table without an order shows a zero bill.
    const colours = await Promise.all(['F4', 'F1', 'F2', 'F3'].map((n) => borderOf(card(sheet, n))));
    assert.equal(new Set(colours).size, 4, `status colours: ${colours}`);
    await card(sheet, 'F1').getByText(/0\.00/).waitFor();
    await card(sheet, 'F2').getByText('Reserved').waitFor();
    // A forced click skips the wait for the card to hold still: the sheet
    // must have ended its entrance, or the card may still be sliding in.
    await settledWithin(sheet);
    await card(sheet, 'F2').getByRole('button', { name: /^F2\b/ }).click({ force: true });
    assert.equal(await sheet.isVisible(), true, 'a reserved table cannot be picked');

    // A section's button lists only that section; Alt+Right moves on to the next one.
    await sheet.getByRole('button', { name: /^outdoor/ }).click();
    await eventually(async () => {
      const shown = await sheet.getByTestId('table-card').count();
      assert.ok(shown > 0 && shown < 30, `${shown} cards`);
    });
    await page.keyboard.press('Alt+ArrowRight');
    await sheet.getByRole('button', { name: /^patio/, pressed: true }).waitFor();
    await page.keyboard.press('Alt+ArrowRight');
    await sheet.getByRole('button', { name: 'All Sections', pressed: true }).waitFor();

    for (const name of ['light', 'dark']) {
      await scheme(page, name);
      for (const [w, ht] of SIZES) {
        await page.setViewportSize({ width: w, height: ht });
        await shot(page, `floor-30-tables-${name}-${w}x${ht}`);
        const cancel = sheet.getByRole('button', { name: 'Cancel (Switch to Takeaway)' });
        const box = await cancel.boundingBox();
        assert.ok(box && box.y + box.height <= ht && box.x + box.width <= w, `the footer fits ${w}x${ht}`);
      }
    }
    await scheme(page, 'light');

    // F1 shows the help over the sheet; Esc hides the help only.
    await page.keyboard.press('F1');
    const help = page.getByRole('dialog', { name: /Table Selection Shortcuts/ });
    await help.getByText('Seat guest (confirmed)').waitFor();
    await help.getByText('Navigate table grid').waitFor();
    await page.keyboard.press('Escape');
    await help.waitFor({ state: 'detached' });
    await sheet.waitFor();

    // The arrows walk the cards in the order shown; Enter picks the focused free table.
    const order = await sheet.getByTestId('table-card').evaluateAll((els) => els.map((e) => e.querySelector('button span').textContent));
    const firstFree = rows(h, "SELECT table_number FROM tables WHERE status = 'available'").map((r) => r.table_number);
    const target = order.findIndex((n, i) => i >= 4 && firstFree.includes(n));
    await page.keyboard.press('Home');
    for (let i = 0; i < target; i += 1) await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await sheet.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: `Table ${order[target]}` }).waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Dine In' }).getAttribute('aria-selected'), 'true', 'picking a table keeps the order dine-in');

    // Leaving with Esc changes nothing of a cart at its table: it stays dine-in there (its tabs
    // change the order type), and the footer's button only closes.
    await page.getByRole('button', { name: `Table ${order[target]}` }).click();
    await sheet.waitFor();
    await sheet.getByRole('button', { name: 'Close', exact: true }).last().waitFor();
    assert.equal(await sheet.getByRole('button', { name: 'Cancel (Switch to Takeaway)' }).count(), 0);
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: `Table ${order[target]}` }).waitFor();
    assert.equal(await page.getByRole('tab', { name: 'Dine In' }).getAttribute('aria-selected'), 'true');
    assert.deepEqual(refused.filter((r) => !r.startsWith('get_all_table_locks:')), []);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });

  it('adds a table, books and confirms a reservation, keeps its keys off the wait-list, and quotes a walk-in', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    const refused = watchRefusals(page);
    await page.getByRole('button', { name: 'Select Table' }).click();
    const sheet = page.getByRole('dialog', { name: 'Select Table' });
    await sheet.getByTestId('table-card').first().waitFor();

    // A adds a table; its checks stop a capacity out of range before anything is sent.
    await page.keyboard.press('a');
    const addTable = page.getByRole('dialog', { name: 'Add New Table' });
    await addTable.getByLabel('Table Number').fill('P7');
    await addTable.getByLabel('Section').selectOption('+ New Section');
    await addTable.getByLabel('New section name').fill('terrace');
    await addTable.getByLabel('Capacity (seats)').fill('51');
    await addTable.getByRole('button', { name: 'Add Table' }).click();
    await addTable.getByText('Capacity must be between 1 and 50').waitFor();
    await addTable.getByLabel('Capacity (seats)').fill('6');
    await addTable.getByRole('button', { name: 'Add Table' }).click();
    await addTable.waitFor({ state: 'detached' });
    await sheet.getByRole('heading', { name: 'terrace', exact: true }).waitFor();
    await card(sheet, 'P7').getByText('6 seats').waitFor();
    assert.deepEqual(rows(h, "SELECT section, capacity FROM tables WHERE table_number = 'P7'"), [{ section: 'terrace', capacity: 6 }]);

    await page.keyboard.press('r');
    const res = page.getByRole('dialog', { name: 'Reservations' });
    await res.getByText('No reservations found for this date').waitFor();
    await res.getByRole('button', { name: '+ New Reservation' }).click();

    const form = page.getByRole('dialog', { name: 'New Reservation' });
    await form.getByLabel('Customer Name *').fill('Meera Iyer');
    await form.getByLabel('Phone Number *').fill('5876543210');
    await form.getByRole('button', { name: 'Create Reservation' }).click();
    await form.getByText('Please enter a valid 10-digit Indian phone number').waitFor();
    await form.getByLabel('Phone Number *').fill('9876543210');
    await form.getByLabel('Party Size *').fill('4');
    await form.getByLabel('Time *').selectOption('20:30');
    await form.getByLabel('Special Requests').fill('Window seat');
    await form.getByRole('button', { name: 'Create Reservation' }).click();
    await form.waitFor({ state: 'detached' });

    const booked = res.getByTestId('reservation-card').filter({ hasText: 'Meera Iyer' });
    await booked.getByText('Pending').waitFor();
    await booked.getByText('Window seat').waitFor();
    await res.getByText('Total: 1').waitFor();
    assert.deepEqual(rows(h, 'SELECT customer_name, party_size, reservation_time, status FROM reservations'), [
      { customer_name: 'Meera Iyer', party_size: 4, reservation_time: '20:30', status: 'pending' },
    ]);

    // Enter asks for the next step of the focused card: a pending booking is confirmed.
    await page.locator('body').click({ position: { x: 5, y: 5 }, trial: true }).catch(() => {});
    await res.getByRole('tab', { name: 'Reservations' }).focus();
    await page.keyboard.press('Enter');
    const ask = page.getByRole('dialog', { name: 'Confirm Reservation' });
    await ask.getByText("Confirm Meera Iyer's reservation for 20:30?").waitFor();
    await ask.getByRole('button', { name: 'Confirm' }).click();
    await ask.waitFor({ state: 'detached' });
    await booked.getByText('Confirmed').waitFor();
    await booked.getByRole('button', { name: 'Seat Guest' }).waitFor();
    assert.deepEqual(rows(h, 'SELECT status FROM reservations'), [{ status: 'confirmed' }]);

    // On the Waitlist tab the reservation keys do nothing.
    await res.getByRole('tab', { name: 'Waitlist' }).click();
    const wl = page.getByRole('dialog', { name: 'Waitlist' });
    await wl.getByText('The waitlist is empty. Add walk-in customers when tables are full.').waitFor();
    await page.keyboard.press('Delete');
    await page.keyboard.press('n');
    await settled(page);
    assert.equal(await page.getByRole('dialog', { name: /Cancel Reservation|Mark as No Show/ }).count(), 0, 'no reservation step from the wait-list');

    await wl.getByRole('button', { name: '+ Add to Waitlist' }).click();
    const add = page.getByRole('dialog', { name: 'Add to Waitlist' });
    await add.getByLabel('Party Size').fill('4');
    const estimate = add.getByTestId('waitlist-estimate');
    await estimate.getByText('#1').waitFor();
    await estimate.getByText('Table available now').waitFor();
    await add.getByLabel('Party Size').fill('');
    await estimate.waitFor({ state: 'detached' });
    await add.getByLabel('Party Size').fill('3');
    await add.getByRole('button', { name: 'Add to Waitlist' }).click();
    await add.getByText('Customer name is required').waitFor();
    await add.getByLabel('Customer Name *').fill('Ravi Kumar');
    await add.getByRole('button', { name: 'Add to Waitlist' }).click();
    await add.waitFor({ state: 'detached' });
    const entry = wl.getByTestId('waitlist-card').filter({ hasText: 'Ravi Kumar' });
    await entry.getByText('Party of 3').waitFor();
    await wl.getByText('1 party waiting').waitFor();
    await shot(page, 'table-sheet-waitlist-1280x800');

    await entry.getByRole('button', { name: 'Cancel' }).click();
    const remove = page.getByRole('dialog', { name: 'Remove from Waitlist' });
    await remove.getByText('Remove Ravi Kumar (party of 3) from the waitlist?').waitFor();
    await remove.getByRole('button', { name: 'Remove' }).click();
    await wl.getByText('0 parties waiting').waitFor();
    assert.deepEqual(rows(h, 'SELECT status FROM waitlist'), [{ status: 'cancelled' }]);
    // Table locks come with terminal sync, which this build does not serve yet.
    assert.deepEqual(refused.filter((r) => !r.startsWith('get_all_table_locks:')), []);
    assert.deepEqual(browserLines(errors), []);
    await context.close();
  });
});

describe('refunds and voids', () => {
  it("says, for a bill's last line refunded after a rounded first refund, the round-off of what its refund paid back against its note", async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    // A Tea of 45.50 and a Juice of 44.80 (40 at 12 %) make 90.30, billed 90.00 and paid in cash.
    runSql(
      h.dataDir,
      "INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'rt-tea', id, 'Round Tea', 45.5, 0 FROM categories LIMIT 1; " +
        "INSERT INTO menu_items (id, category_id, name, price, tax_rate) SELECT 'rt-juice', id, 'Round Juice', 40, 12 FROM categories LIMIT 1",
    );
    const till = tillCalls(page, h, 'round');
    const order = await till.order();
    await till.line(order, 'rt-tea');
    await till.line(order, 'rt-juice');
    const [bill] = rows(h, `SELECT order_number, grand_total FROM orders WHERE id = '${order}'`);
    assert.equal(bill.grand_total, 90);
    await till.pay(order, bill.grand_total, 'cash');

    // Each refund's notice against the refund as stored: its note's value, and what its rows paid back.
    const refundLine = async (item, size) => {
      await fromMoreMenu(page, 'Refunds');
      const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
      await panel.getByRole('tab', { name: 'New Refund' }).click();
      await panel.getByTestId('refundable-order').filter({ hasText: bill.order_number }).getByRole('button', { name: 'Refund', exact: true }).click();
      await page.getByRole('dialog', { name: 'Refund Order' }).getByRole('button', { name: 'Partial Refund' }).click();
      const dialog = page.getByRole('dialog', { name: 'Partial Refund' });
      await dialog.getByRole('button', { name: new RegExp(item) }).click();
      await dialog.getByLabel('Manager PIN').fill('2468');
      if (size) {
        await page.setViewportSize({ width: size[0], height: size[1] });
        await shot(page, `partial-refund-last-line-${size[0]}x${size[1]}`);
        const box = await dialog.getByRole('button', { name: /^Refund ₹/ }).boundingBox();
        assert.ok(box && box.y + box.height <= size[1], `the refund's button is reachable at ${size[0]}x${size[1]}`);
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      await dialog.getByRole('button', { name: /^Refund ₹/ }).click();
      const seen = await seenToast(page, 'Order refunded successfully. Pay back');
      await dialog.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      const [stored] = rows(
        h,
        `SELECT n.total_amount AS note, (SELECT SUM(r.amount + r.round_off) FROM payment_refunds r WHERE r.credit_note_id = n.id) AS paid_back FROM credit_notes n ` +
          `WHERE n.original_order_id = '${order}' ORDER BY n.rowid DESC LIMIT 1`,
      );
      const off = Math.round((stored.paid_back - stored.note) * 100) / 100;
      const rupees = (v) => `₹${v.toFixed(2)}`;
      assert.equal(seen.replace(/\s+/g, ' ').trim(), `Order refunded successfully. Pay back ${rupees(stored.paid_back)} in cash (round off ${off > 0 ? '+' : '-'}${rupees(Math.abs(off))})`);
      return { seen, stored };
    };
    const first = await refundLine('Round Tea');
    assert.deepEqual(first.stored, { note: 45.5, paid_back: 46 });
    // The Juice's note, the bill's last, files what is left of the 90.00 billed, 44.50; 44.00 of the
    // payment is left to pay it back with.
    const last = await refundLine('Round Juice', [1024, 768]);
    assert.deepEqual(last.stored, { note: 44.5, paid_back: 44 });
    assert.match(last.seen, /Pay back ₹44\.00 in cash \(round off -₹0\.50\)/);
    assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
    await context.close();
  });

  it('refunds a paid order of today from the panel, which lists its credit note as a refund that stands with its cancelled order', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    const { page, errors, context } = await signIn(h);
    await invokeAs(page, 'update_manager_pin', { newPin: '2468' });
    const { number } = await payTakeawayInCash(page, h);

    await fromMoreMenu(page, 'Refunds');
    const panel = page.getByRole('dialog', { name: 'Refunds & Voids' });
    await panel.getByText('No refunds or voids today').waitFor();
    await panel.getByRole('tab', { name: 'New Refund' }).click();
    const row = panel.getByTestId('refundable-order').filter({ hasText: number });
    // Money goes back: a refund, on the order's own day too.
    await row.getByRole('button', { name: 'Refund', exact: true }).click();

    const dialog = page.getByRole('dialog', { name: 'Refund Order' });
    await dialog.getByText('Refund paid order').waitFor();
    await dialog.getByLabel('Manager PIN').fill('24a68');
    assert.equal(await dialog.getByLabel('Manager PIN').inputValue(), '2468', 'letters are dropped from the PIN');
    for (const name of ['light', 'dark']) {
      await scheme(page, name);
      for (const [w, ht] of SIZES) {
        await page.setViewportSize({ width: w, height: ht });
        await shot(page, `refund-order-dialog-${name}-${w}x${ht}`);
        const box = await dialog.getByRole('button', { name: 'Full Refund' }).boundingBox();
        assert.ok(box && box.y + box.height <= ht, `Full Refund is reachable at ${w}x${ht}`);
      }
    }
    await scheme(page, 'light');
    await page.setViewportSize({ width: 1280, height: 800 });
    await dialog.getByRole('button', { name: 'Full Refund' }).click();
    await seenToast(page, 'Order refunded successfully');
    assert.deepEqual(rows(h, 'SELECT status FROM orders'), [{ status: 'cancelled' }]);
    const [note] = rows(h, 'SELECT credit_note_number, status FROM credit_notes');
    assert.equal(note.status, 'issued');

    await panel.getByRole('tab', { name: 'History' }).click();
    const listed = panel.getByTestId('credit-note-row').filter({ hasText: note.credit_note_number });
    await listed.getByText('REFUND', { exact: true }).waitFor();
    await listed.getByText(`Order ${number}`).waitFor();
    for (const name of ['light', 'dark']) {
      await scheme(page, name);
      for (const [w, ht] of SIZES) {
        await page.setViewportSize({ width: w, height: ht });
        await shot(page, `refunds-panel-history-${name}-${w}x${ht}`);
      }
    }
    await scheme(page, 'light');

    // Voiding the note asks the PIN before the reason.
    await listed.getByRole('button', { name: 'Void', exact: true }).click();
    const form = listed.getByRole('group', { name: 'Void this credit note?' });
    await form.getByRole('button', { name: 'Confirm Void' }).click();
    await form.getByText('Manager PIN required (4-6 digits)').waitFor();
    await form.getByLabel('Manager PIN').fill('2468');
    await form.getByRole('button', { name: 'Confirm Void' }).click();
    await form.getByText('Reason is required').waitFor();
    await form.getByLabel('Reason for voiding').fill('Issued in error');
    await form.getByRole('button', { name: 'Confirm Void' }).click();
    // The refund cancelled the whole order, which no void can put back on sale: the note stands.
    await form.getByText(/^Cannot void credit note CN-000001: order .+ has been cancelled, so the sale it refunded no longer stands$/).waitFor();
    await shot(page, 'refunds-panel-void-refused-1280x800');
    assert.deepEqual(rows(h, 'SELECT status FROM credit_notes'), [{ status: 'issued' }]);
    await listed.getByText('REFUND', { exact: true }).waitFor();
    assert.ok(errors.every((e) => String(e).startsWith('Failed to load resource')), errors.join('\n'));
    await context.close();
  });
});
