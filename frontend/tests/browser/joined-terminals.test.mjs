// The joined terminals in the Terminal Configuration dialog of a primary, against the real
// browser host: a terminal that joined through the bootstrap route with the manager PIN is
// listed, and the owner retires its credential after a confirmation.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, DEMO_OWNER_PIN as OWNER_PIN, eventually, freePort, invokeInPage, launchBrowser, openHostPage, runSql,
  seenToast, sessionToken, settled, signInWithPinUnlessSignedIn, startDemoPrimary,
} from './harness.mjs';

const MANAGER_PIN = '97531';
const SYNC_TOKEN = 'a5'.repeat(32);

const hostBuilt = browserHostAvailable();
let server;
let chromium;
let webPort;
let managerPinSet = false;

/** A page of the primary at `viewport`, the owner signed in; `errors` collects what the page throws. */
async function ownersPage(viewport) {
  const { context, page, errors } = await openHostPage(chromium, server, { viewport });
  await signInWithPinUnlessSignedIn(page, 'Owner', OWNER_PIN);
  return { context, page, errors };
}

/** The primary's pull route answering the installation's shared token: its status and text. */
async function pullWithSharedToken() {
  const res = await fetch(`http://127.0.0.1:${webPort}/api/sync/pull?date=x&mode=full`, {
    headers: { authorization: `Bearer ${SYNC_TOKEN}` },
  });
  return { status: res.status, body: await res.text() };
}

/** Joins the primary as `terminalId` through its bootstrap route, as a terminal's set-up does. */
async function joinAs(terminalId) {
  const res = await fetch(`http://127.0.0.1:${webPort}/api/terminal/bootstrap`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ manager_pin: MANAGER_PIN, terminal_name: 'Bar Counter', terminal_id: terminalId }),
  });
  return { status: res.status, body: await res.json() };
}

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  webPort = await freePort();
  server = await startDemoPrimary({
    env: { TAVOLYN_WEB_PORT: String(webPort), TAVOLYN_SYNC_TOKEN: SYNC_TOKEN },
    websocketPort: await freePort(),
    restPort: 8766,
  });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

describe('joined terminals on the primary', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 1024, height: 768 }]) {
    it(`lists a joined terminal and retires it after a confirmation (${viewport.width}x${viewport.height})`, async () => {
      const { context, page, errors } = await ownersPage(viewport);
      const token = await sessionToken(page);
      if (!managerPinSet) {
        const set = await invokeInPage(page, 'update_manager_pin', { token, currentPin: '', newPin: MANAGER_PIN });
        assert.ok(!set.error, JSON.stringify(set.error));
        managerPinSet = true;
      }
      assert.deepEqual(await invokeInPage(page, 'start_post_setup_services'), { ok: null });
      // Each run joins T2 afresh: it holds a live credential again, whatever the run before did.
      const joined = await eventually(() => joinAs('T2'));
      assert.equal(joined.status, 200, JSON.stringify(joined.body));

      await page.getByRole('button', { name: 'Terminal sync' }).click();
      const dialog = page.getByRole('dialog', { name: 'Terminal Configuration' });
      await dialog.waitFor();
      const list = dialog.getByRole('list', { name: 'Joined terminals' });
      const row = list.getByRole('listitem').filter({ hasText: 'T2' });
      const retire = row.getByRole('button', { name: 'Retire T2' });
      await retire.waitFor();
      assert.match(await row.innerText(), /Issued \d{2} \w{3} \d{4}, \d{2}:\d{2} [ap]m/i);
      await retire.scrollIntoViewIfNeeded();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `joined-terminals-${viewport.width}.png`) });

      await retire.click();
      const confirm = page.getByRole('dialog', { name: 'Retire T2?' });
      await confirm.getByText('T2 stops syncing at once, until it joins again with the manager PIN.').waitFor();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `joined-terminals-confirm-${viewport.width}.png`) });
      assert.equal(runSql(server.dataDir, "SELECT COUNT(*) FROM terminal_credentials WHERE terminal_id = 'T2' AND retired_at IS NULL"), '1');
      await confirm.getByRole('button', { name: 'Retire', exact: true }).click();
      await seenToast(page, 'T2 stops syncing until it joins again');
      await confirm.waitFor({ state: 'hidden' });

      await row.getByText(/^Retired /).waitFor();
      assert.equal(await row.getByRole('button', { name: 'Retire T2' }).count(), 0);
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `joined-terminals-retired-${viewport.width}.png`) });
      await eventually(() =>
        assert.equal(runSql(server.dataDir, "SELECT COUNT(*) FROM terminal_credentials WHERE terminal_id = 'T2' AND retired_at IS NULL"), '0'),
      );
      assert.ok(await dialog.isVisible(), 'the configuration stays open behind the confirmation');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  for (const [viewport, older] of [[{ width: 1280, height: 800 }, 'T8'], [{ width: 1024, height: 768 }, 'T9']]) {
    it(`shows a terminal that still syncs with the shared token and retires the token (${viewport.width}x${viewport.height})`, async () => {
      // A till that joined before terminals had credentials of their own, as an upgraded primary holds it.
      runSql(
        server.dataDir,
        "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, last_seen, is_online, updated_at) " +
          `VALUES ('${older}', 'Old Till', '2026-03-01 10:00:00', 0, '2026-03-01 10:00:00')`,
      );
      const { context, page, errors } = await ownersPage(viewport);
      assert.deepEqual(await invokeInPage(page, 'start_post_setup_services'), { ok: null });
      const opened = await eventually(async () => {
        const pulled = await pullWithSharedToken();
        assert.equal(pulled.status, 200, pulled.body.slice(0, 200));
        return pulled;
      });
      assert.equal(opened.status, 200);

      await page.getByRole('button', { name: 'Terminal sync' }).click();
      const dialog = page.getByRole('dialog', { name: 'Terminal Configuration' });
      await dialog.waitFor();
      const row = dialog.getByRole('list', { name: 'Joined terminals' }).getByRole('listitem').filter({ hasText: older });
      await row.getByText('Syncs with the shared sync token').waitFor();
      const notice = dialog.getByRole('status', { name: 'Shared sync token' });
      await notice.getByText(`still lets ${older} sync, pull this primary's data and download its backup`).waitFor();
      const retire = notice.getByRole('button', { name: 'Retire Shared Token' });
      await retire.scrollIntoViewIfNeeded();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `shared-token-${viewport.width}.png`) });

      await retire.click();
      const confirm = page.getByRole('dialog', { name: 'Retire the shared sync token?' });
      await confirm.getByText(`${older} stops syncing at once, until it joins again with the manager PIN.`).waitFor();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `shared-token-confirm-${viewport.width}.png`) });
      await confirm.getByRole('button', { name: 'Retire', exact: true }).click();
      await seenToast(page, `The shared sync token is retired: ${older} must join again`);
      await confirm.waitFor({ state: 'hidden' });

      await notice.getByText('The shared sync token opens nothing here: every terminal syncs with a credential of its own.').waitFor();
      await row.getByText('Joined before credentials').waitFor();
      await row.getByText(/^Retired /).waitFor();
      await notice.scrollIntoViewIfNeeded();
      await settled(page);
      await page.screenshot({ path: join(artifactsDir, `shared-token-retired-${viewport.width}.png`) });
      // The token opens nothing now, and says why.
      const shut = await pullWithSharedToken();
      assert.equal(shut.status, 401);
      assert.match(shut.body, /The installation's sync token opens nothing here any more/);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
