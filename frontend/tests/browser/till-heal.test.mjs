// A till through a 10 s cut of its link to the primary during a rush, against two real programs:
// the front desk (the primary) takes orders and sends their tickets all through the cut, and the
// bar till, once linked again, is handed every one of those changes at once. Its page reads each
// list it shows again a few times a second at most, however many changes come; it never stalls
// for more than half a second; and its sync badge says the cut, and its end, within 5 s of each,
// and a second cut while the first one's changes are still being applied.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chromium, eventually, invokeAs, querySql } from './billing-fixture.mjs';
import { linked, linkedTills } from './linked-tills-fixture.mjs';

const MANAGER_PIN = '13579';
const CUT_MS = 10_000;
// What the page may take to say a change of its link (the state is polled every second).
const BADGE_WITHIN_MS = 5_000;
const LONGEST_STALL_MS = 500;
// A list read again at most this often in any second, whatever comes (a few times a second).
const READS_A_SECOND = 5;
const rows = (h, sql) => JSON.parse(querySql(h.dataDir, sql) || '[]');

/** Runs in the bar's page before its scripts: its long tasks and every state its sync badge shows, with their times. */
function watchThePage() {
  window.__heal = { tasks: [], badge: [] };
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__heal.tasks.push({ at: performance.timeOrigin + e.startTime, ms: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    /* no long-task timing in this browser */
  }
  const look = () => {
    const status = document.querySelector('button[aria-label="Terminal sync"]')?.dataset.status;
    if (status && window.__heal.badge.at(-1)?.status !== status) window.__heal.badge.push({ at: Date.now(), status });
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-status'] });
}

/** The bar page's commands (name, arguments less the session, time) and the events it is sent (name, time), from now on. */
function recordTraffic(page) {
  const commands = [];
  const events = [];
  page.on('request', (r) => {
    const m = r.url().match(/\/__host\/invoke\/([^/?]+)/);
    if (!m) return;
    const { token: _token, ...args } = r.postDataJSON() ?? {};
    commands.push({ at: Date.now(), list: `${decodeURIComponent(m[1])} ${JSON.stringify(args)}` });
  });
  page.on('websocket', (ws) => {
    if (!ws.url().includes('/__host/events')) return;
    ws.on('framereceived', ({ payload }) => {
      try {
        events.push({ at: Date.now(), event: JSON.parse(String(payload)).event });
      } catch {
        /* not an event */
      }
    });
  });
  return { commands, events };
}

/** The first badge state after `from` that `wanted` accepts: how long after `from` it showed. */
async function badgeSaid(page, from, wanted) {
  let said;
  await eventually(async () => {
    const badge = await page.evaluate(() => window.__heal.badge);
    said = badge.find((b) => b.at >= from && wanted(b.status));
    assert.ok(said, `no badge state after the moment: ${JSON.stringify(badge.slice(-5))}`);
  });
  return said.at - from;
}

/** The most reads of one list in any second of `[from, to)`, and that list. */
function busiestList(commands, from, to) {
  const byList = new Map();
  for (const c of commands) if (c.at >= from && c.at < to) byList.set(c.list, [...(byList.get(c.list) ?? []), c.at]);
  let most = { list: null, reads: 0 };
  for (const [list, times] of byList) {
    for (let i = 0, j = 0; i < times.length; i += 1) {
      while (times[i] - times[j] >= 1_000) j += 1;
      if (i - j + 1 > most.reads) most = { list, reads: i - j + 1 };
    }
  }
  return most;
}

describe('a till through a cut during a rush', () => {
  it('reads its lists a few times a second, never stalls, and its badge says the cut and its end within 5 s', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    let traffic;
    const { bar, front, barPage, barErrors, wsLink, webLink } = await linkedTills(t, {
      managerPin: MANAGER_PIN,
      onBarPage: async (page) => {
        await page.addInitScript(watchThePage);
        traffic = recordTraffic(page);
      },
    });
    await barPage.getByRole('tab', { name: 'Takeaway' }).click();

    // The rush: three cashiers' worth of takeaways, each with a line and its ticket, all through the cut.
    const cutAt = Date.now();
    wsLink.cut();
    webLink.cut();
    let made = 0;
    const cashier = async (n) => {
      for (let i = 0; Date.now() - cutAt < CUT_MS; i += 1) {
        const order = await invokeAs(front.page, 'create_order', { input: { orderType: 'takeaway', customerName: `Rush ${n}-${i}` } });
        await invokeAs(front.page, 'add_order_item', { orderId: order.id, input: { itemId: 'item-3', quantity: 1, idempotencyKey: `${order.id}-1` } });
        await invokeAs(front.page, 'create_kot', { input: { orderId: order.id } });
        made += 1;
      }
    };
    await Promise.all([1, 2, 3].map(cashier));
    const cutSeen = await badgeSaid(barPage, cutAt, (s) => s !== 'connected');
    const mendAt = Date.now();
    wsLink.mend();
    webLink.mend();
    const healSeen = await badgeSaid(barPage, mendAt, (s) => s === 'connected');
    await eventually(() => assert.equal(rows(bar, "SELECT COUNT(*) AS n FROM orders WHERE customer_name LIKE 'Rush %'")[0].n, made));
    // Ten seconds of the heal's changes arriving and being shown.
    const windowEnd = mendAt + CUT_MS;
    await barPage.waitForTimeout(Math.max(0, windowEnd - Date.now()));

    // A second cut while the first's changes are shown: said within 5 s too.
    const secondCutAt = Date.now();
    wsLink.cut();
    webLink.cut();
    const secondCutSeen = await badgeSaid(barPage, secondCutAt, (s) => s !== 'connected');
    wsLink.mend();
    webLink.mend();
    await linked(barPage).waitFor({ timeout: 60_000 });

    const inWindow = (list) => list.filter((x) => x.at >= mendAt && x.at < windowEnd);
    const updates = inWindow(traffic.events).filter((e) => e.event === 'sync:order-updated').length;
    const sent = inWindow(traffic.commands);
    const perCommand = {};
    for (const c of sent) perCommand[c.list.split(' ')[0]] = (perCommand[c.list.split(' ')[0]] ?? 0) + 1;
    const busiest = busiestList(traffic.commands, mendAt, windowEnd);
    const tasks = await barPage.evaluate(() => window.__heal.tasks);
    const longest = Math.max(0, ...tasks.filter((x) => x.at >= cutAt).map((x) => x.ms));
    console.log(
      `rush: ${made} orders in the cut; after the heal, in ${CUT_MS / 1000} s: ${updates} "sync:order-updated" events, ` +
        `${sent.length} commands (${(sent.length / (CUT_MS / 1000)).toFixed(1)}/s) ${JSON.stringify(perCommand)}; ` +
        `busiest list ${busiest.reads} reads in a second (${busiest.list}); longest task ${Math.round(longest)} ms; ` +
        `badge: cut ${cutSeen} ms, heal ${healSeen} ms, second cut ${secondCutSeen} ms`,
    );

    assert.ok(updates > 0, 'the heal handed the bar till the rush as changes');
    assert.ok(busiest.reads <= READS_A_SECOND, `${busiest.list} was read ${busiest.reads} times in a second`);
    assert.ok(longest <= LONGEST_STALL_MS, `the page stalled for ${Math.round(longest)} ms`);
    for (const [what, ms] of [['the cut', cutSeen], ['its end', healSeen], ['the second cut', secondCutSeen]]) {
      assert.ok(ms <= BADGE_WITHIN_MS, `the badge said ${what} ${ms} ms after it`);
    }
    // Every ticket of the rush reached the bar till, and what its page shows was read after the last change came.
    assert.equal(rows(bar, "SELECT COUNT(*) AS n FROM kots k JOIN orders o ON o.id = k.order_id WHERE o.customer_name LIKE 'Rush %'")[0].n, made);
    const lastChange = Math.max(...traffic.events.filter((e) => e.event === 'sync:order-updated').map((e) => e.at));
    for (const command of ['get_kots', 'list_orders', 'list_ready_for_pickup_orders']) {
      assert.ok(traffic.commands.some((c) => c.list.startsWith(`${command} `) && c.at >= lastChange), `${command} was read after the last change`);
    }
    assert.deepEqual(barErrors, []);
    await front.context.close();
  });
});
