// One word per act and one name per person, wherever the owner reads them: the Cancels report, order
// history, the Day End dialog and the printed Z, for each of the acts that count under one heading in one
// place and another elsewhere. Rung up through the real program over two business days.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, host, invokeAs, querySql, runSql, sectionLines, shot, signIn } from './billing-fixture.mjs';

const MENU =
  "INSERT INTO categories (id, name, display_order, is_active) VALUES ('cat-acts', 'Acts', 99, 1);" +
  "INSERT INTO menu_items (id, category_id, name, price, tax_rate, display_order) VALUES " +
  "('a-thali', 'cat-acts', 'Thali', 200, 5, 1), ('a-soda', 'cat-acts', 'Soda', 60, 5, 2), ('a-roti', 'cat-acts', 'Roti', 40, 5, 3);";
const PIN = '2468';

async function ok(page, cmd, args) {
  const answer = await invokeAs(page, cmd, args);
  assert.ok(answer !== undefined && !answer?.error, `${cmd}: ${JSON.stringify(answer)}`);
  return answer;
}

const one = (h, sql) => JSON.parse(querySql(h.dataDir, sql))[0];

/** A takeaway order of `items`, each line's id by its item, and its number. */
async function order(page, h, items) {
  const id = (await ok(page, 'create_order', { input: { orderType: 'takeaway' } })).id;
  const lines = {};
  for (const item of items) {
    await ok(page, 'add_order_item', { orderId: id, input: { itemId: item, quantity: 1, idempotencyKey: `${id}-${item}` } });
    lines[item] = one(h, `SELECT id FROM order_items WHERE order_id = '${id}' AND item_id = '${item}'`).id;
  }
  return { id, lines, number: one(h, `SELECT order_number FROM orders WHERE id = '${id}'`).order_number };
}

async function payInFull(page, h, o) {
  const { grand_total: total } = one(h, `SELECT grand_total FROM orders WHERE id = '${o.id}'`);
  await ok(page, 'create_payment', { input: { orderId: o.id, amount: total, paymentMethod: 'cash', idempotencyKey: `pay-${o.id}` } });
}

/** A printed line's label and value, apart by a tab ("Refunds\t1"). */
const printed = (paper) =>
  paper
    .split('\n')
    .filter((l) => /\S\s{2,}\S/.test(l))
    .map((l) => l.trim().replace(/\s{2,}/, '\t'));

describe('one word per act, one name per person', () => {
  it('names each act alike in the Cancels report, order history, the Day End and the Z, and says where a count holds another act', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    const h = await host();
    runSql(h.dataDir, MENU);
    const { page, errors, context } = await signIn(h);
    await ok(page, 'update_manager_pin', { newPin: PIN });
    const dayOne = await ok(page, 'get_current_business_date', {});

    // Day one. A: a soda removed after its kitchen ticket, the thali paid. B: refunded in full the same day.
    // C: a roti refunded, its note then voided. L: paid, refunded in full on day two.
    const a = await order(page, h, ['a-thali', 'a-soda']);
    await ok(page, 'create_kot', { input: { orderId: a.id } });
    await ok(page, 'cancel_order_item', { orderId: a.id, orderItemId: a.lines['a-soda'], input: { reason: 'Guest changed mind', managerPin: PIN } });
    await payInFull(page, h, a);
    const b = await order(page, h, ['a-thali']);
    await payInFull(page, h, b);
    await ok(page, 'refund_order', { id: b.id, input: { reason: 'Cold', managerPin: PIN } });
    const c = await order(page, h, ['a-thali', 'a-roti']);
    await payInFull(page, h, c);
    await ok(page, 'partial_refund_order', { id: c.id, input: { reason: 'Burnt', managerPin: PIN, items: [{ orderItemId: c.lines['a-roti'], quantity: 1 }], refundMethod: 'cash' } });
    const note = one(h, `SELECT id FROM credit_notes WHERE original_order_id = '${c.id}'`).id;
    await ok(page, 'void_credit_note', { id: note, reason: 'Rung up on the wrong order', managerPin: PIN });
    const l = await order(page, h, ['a-thali']);
    await payInFull(page, h, l);
    const z1 = await ok(page, 'generate_z_report', { date: dayOne });
    await ok(page, 'close_z_report', { date: dayOne, input: { declaredCash: z1.expectedCash } });

    // Day two: L's sale stays on day one; its refund enters today.
    const dayTwo = await ok(page, 'get_current_business_date', {});
    assert.notEqual(dayTwo, dayOne);
    await ok(page, 'refund_order', { id: l.id, input: { reason: 'Wrong dish', managerPin: PIN } });
    await ok(page, 'generate_z_report', { date: dayTwo });

    const rawOne = await ok(page, 'preview_z_report', { date: dayOne });
    const paperOne = printed(rawOne);
    const paperTwo = printed(await ok(page, 'preview_z_report', { date: dayTwo }));

    // Reports: the Cancels tab over both days.
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    await page.getByRole('tab', { name: 'More', exact: true }).click();
    await page.getByRole('tab', { name: 'Cancels', exact: true }).click();
    const shown = (d) => d.split('-').reverse().join('-');
    await page.getByLabel('From', { exact: true }).fill(shown(dayOne));
    await page.getByLabel('To', { exact: true }).fill(shown(dayTwo));
    const byType = page.getByTestId('cancellations-panel').locator('section').filter({ hasText: 'By Type' });
    await byType.getByText('Full refund (earlier day)').waitFor();
    const cancels = (await byType.locator('tbody tr').allInnerTexts()).map((r) => r.split('\t').slice(0, 2).join('\t'));
    await shot(page, 'one-word-cancels-1280x800');

    // The Day End dialog of day one, from its Z history.
    await page.getByRole('tab', { name: 'Day End', exact: true }).click();
    const closed = page.getByTestId('closed-z-report').filter({ hasText: shown(dayOne) });
    await closed.getByRole('button', { name: 'View / Amend' }).click();
    const dialog = page.getByRole('dialog', { name: `Day-End Settlement — ${shown(dayOne)}` });
    await dialog.getByText('Day already closed').waitFor();
    // Its closer by the name the printed Z gives, at a time read as the slip reads it.
    await dialog.getByText(/^by Owner at \d{2}-\d{2}-\d{4} \d{2}:\d{2}$/).waitFor();
    const dayEnd = await sectionLines(dialog, 'Order Summary');
    await shot(page, 'one-word-day-end-1280x800');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Billing' }).first().click();
    await page.getByTestId('billing-screen').waitFor();

    // Order history over every day.
    await page.keyboard.press('F8');
    const history = page.getByRole('dialog', { name: 'Order History' });
    await history.getByRole('tab', { name: 'All', exact: true }).click();
    const badge = async (o) => {
      const row = history.getByTestId('history-row').filter({ hasText: o.number });
      await row.waitFor();
      const words = ['FULL REFUND', 'PARTIAL REFUND', 'REFUNDED'];
      const found = [];
      for (const w of words) if ((await row.getByText(w, { exact: true }).count()) > 0) found.push(w);
      return found.join(',') || 'none';
    };
    await shot(page, 'one-word-history-1280x800');

    // The acts, and the one word each carries wherever it shows; a count that holds an act under another
    // heading says so in its own label.
    const acts = [
      {
        act: 'a line cancelled after its ticket',
        cancels: 'Item cancelled\t1',
        history: [a, 'none'],
        dayEnd: 'Items Cancelled/Reduced\t1',
        z: [paperOne, 'Items Cancelled/Reduced\t1'],
      },
      {
        act: 'a full refund the same day',
        cancels: 'Full refund\t1',
        history: [b, 'FULL REFUND'],
        dayEnd: 'Cancelled/Full Refunds\t1',
        z: [paperOne, 'In Full Refunds (1)\tRs.210.00'],
      },
      {
        act: 'a full refund on a later day',
        cancels: 'Full refund (earlier day)\t1',
        history: [l, 'FULL REFUND'],
        // Its sale stays on its own day, among the completed orders; the refund comes off the next.
        dayEnd: 'Completed\t3',
        z: [paperTwo, 'Notes Before Tax (1)\t-Rs.200.00'],
      },
      {
        act: 'a voided note',
        cancels: null,
        history: [c, 'none'],
        dayEnd: 'Refunds\t1',
        z: [paperOne, 'Refunds\t1'],
      },
    ];
    for (const x of acts) {
      if (x.cancels) assert.ok(cancels.includes(x.cancels), `${x.act}: ${x.cancels} in the Cancels report\n${cancels.join('\n')}`);
      assert.equal(await badge(x.history[0]), x.history[1], `${x.act}: order history`);
      assert.ok(dayEnd.includes(x.dayEnd), `${x.act}: ${x.dayEnd} on the Day End\n${dayEnd.join('\n')}`);
      assert.ok(x.z[0].includes(x.z[1]), `${x.act}: ${x.z[1]} on the Z\n${x.z[0].join('\n')}`);
    }
    // No word of another act stands for one: no "Voids", no bare "Cancelled" count, no voided note's refund.
    for (const words of [dayEnd, paperOne, paperTwo]) {
      assert.ok(!words.some((w) => /^Voids\t|^Cancelled\t/.test(w)), words.join('\n'));
    }
    assert.ok(!cancels.some((r) => r.startsWith('Partial refund')), `the voided note counts nowhere\n${cancels.join('\n')}`);
    // The day-two refund is day one's sale: listed as a prior-period adjustment beside the note that took it off,
    // as what it took off.
    assert.ok(paperTwo.some((w) => w.endsWith(`\t-Rs.210.00`) && w.includes(l.number)), paperTwo.join('\n'));

    // One name per person: the close names the owner as the screens do, on paper and on the dialog.
    const { display_name: owner } = one(h, "SELECT display_name FROM users WHERE role = 'owner' LIMIT 1");
    assert.match(rawOne, new RegExp(`^Closed by: ${owner}$`, 'm'));
    assert.notEqual(owner, 'owner', 'the sign-in name is no name anyone goes by');
    assert.deepEqual(errors.filter((e) => !String(e).startsWith('Failed to load resource: the server responded with a status of 4')), []);
    await context.close();
  });
});
