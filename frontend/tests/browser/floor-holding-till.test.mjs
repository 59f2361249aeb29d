// A table another till holds, as the primary's floor shows it: a second program joins the
// primary as "Bar Counter", takes a table over the link, and the primary's table picker marks
// the table with that till's name, as a refused write there names it, not with its id.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chromium, invokeAs, signIn } from './billing-fixture.mjs';
import { artifactsDir, browserHostAvailable, freePort, invokeInPage, settled, startBrowserHost, startDemoPrimary } from './harness.mjs';

const hostBuilt = browserHostAvailable();
const MANAGER_PIN = '24680';
const OWNER = { username: 'owner', password: 'Ownr2026' };
let primary;
let client;
let webPort;
let wsPort;

/** Asks `probe` again every half second until it answers true, for at most `ms`. */
async function within(ms, what, probe) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await probe()) return;
    if (Date.now() > deadline) assert.fail(`${what} within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 500));
  }
}

async function ok(page, cmd, args) {
  const answer = await invokeInPage(page, cmd, args);
  assert.ok('ok' in answer, `${cmd}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

before(async () => {
  if (!hostBuilt) return;
  webPort = await freePort();
  wsPort = await freePort();
  primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: wsPort, restPort: 8766 });
  client = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(webPort) } });
});

after(async () => {
  await client?.stop();
  await primary?.stop();
});

describe('a table another till holds, on the primary floor', { skip: !hostBuilt && 'the program is not built here' }, () => {
  it("names the holding till by its terminal's name at 1280x800 and 1024x768", async () => {
    const { page, context, errors } = await signIn(primary);
    await invokeAs(page, 'update_manager_pin', { newPin: MANAGER_PIN });
    assert.deepEqual(await invokeInPage(page, 'start_post_setup_services'), { ok: null });

    // The second till joins as "Bar Counter", speaks to the primary as a client, and takes T3.
    const bar = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await client.enter(bar);
    const barPage = await bar.newPage();
    await barPage.goto(`${client.base}/`);
    await barPage.getByText('Welcome to Tavolyn').waitFor();
    let joined;
    await within(20_000, 'the primary answers a join', async () => {
      joined = await invokeInPage(barPage, 'join_existing_setup', {
        input: { primaryAddress: '127.0.0.1', managerPin: MANAGER_PIN, terminalName: 'Bar Counter' },
      });
      return 'ok' in joined || !/connect/i.test(String(joined.error));
    });
    assert.ok('ok' in joined, JSON.stringify(joined));
    const terminalId = joined.ok.assignedTerminalId;
    // The primary's accounts came with the join: its owner signs in on the bar till.
    const { token } = await ok(barPage, 'login', { input: OWNER });
    await ok(barPage, 'update_terminal_config', {
      token,
      config: { terminalId, terminalName: 'Bar Counter', role: 'client', primaryAddress: `127.0.0.1:${webPort}`, websocketPort: wsPort, restPort: 8766 },
    });
    assert.equal(await ok(barPage, 'start_post_setup_services'), null);
    await within(30_000, 'the bar till holds T3 through the primary', async () => {
      const taken = await invokeInPage(barPage, 'acquire_table_lock', { token, tableId: 'tbl-3' });
      return taken.ok?.success === true;
    });

    // The primary's floor names the till, on the card's badge, its line and its tooltip.
    await page.getByRole('button', { name: 'Select Table' }).click();
    const picker = page.getByRole('dialog', { name: 'Select Table' });
    const t3 = picker.getByTestId('table-card').filter({ has: page.getByText('T3', { exact: true }) });
    await t3.getByTestId('table-lock-badge').filter({ hasText: 'Bar Counter' }).waitFor({ timeout: 15_000 });
    await t3.getByText('Locked by Bar Counter', { exact: true }).waitFor();
    assert.equal(await t3.getByRole('button', { name: /^T3\b/ }).getAttribute('title'), 'Locked by Bar Counter');
    assert.equal(await t3.getByText(terminalId, { exact: true }).count(), 0, "the till's id is not what the card says");
    for (const [width, height] of [
      [1280, 800],
      [1024, 768],
    ]) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await t3.getByTestId('table-lock-badge').filter({ hasText: 'Bar Counter' }).waitFor();
      await page.screenshot({ path: join(artifactsDir, `floor-held-by-till-${width}x${height}.png`) });
    }
    assert.deepEqual(errors, []);
    await bar.close();
    await context.close();
  });
});
