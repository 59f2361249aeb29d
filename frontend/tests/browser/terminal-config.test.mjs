// The Terminal Configuration dialog from the sync badge of the signed-in screen, against the
// real browser host: its checks before saving, ports that do not parse, and the saved row.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  artifactsDir, browserHostAvailable, DEMO_OWNER_PIN as OWNER_PIN, eventually, invokeInPage, launchBrowser, openHostPage, runSql, sessionToken,
  signInWithPinUnlessSignedIn, startDemoPrimary,
} from './harness.mjs';

const hostBuilt = browserHostAvailable();
let server;
let chromium;

before(async () => {
  if (!hostBuilt) return;
  mkdirSync(artifactsDir, { recursive: true });
  // A set-up primary whose sync ports are its own; the identity is loaded at start.
  server = await startDemoPrimary({ websocketPort: 9001, restPort: 9002 });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

describe('terminal configuration dialog', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  for (const viewport of [{ width: 1280, height: 800 }, { width: 1024, height: 768 }]) {
    it(`checks the form, sends unparsable ports as the defaults and saves (${viewport.width}x${viewport.height})`, async () => {
      const { context, page, errors } = await openHostPage(chromium, server, { viewport });
      // The host keeps the session of the run before.
      await signInWithPinUnlessSignedIn(page, 'Owner', OWNER_PIN);

      // Each run starts from the primary's own identity (the row and the sync manager).
      const token = await sessionToken(page);
      const reset = await invokeInPage(page, 'update_terminal_config', {
        token,
        config: { terminalId: 'T1', terminalName: 'Front Desk', role: 'primary', websocketPort: 9001, restPort: 9002 },
      });
      assert.deepEqual(reset, { ok: null });

      await page.getByRole('button', { name: 'Terminal sync' }).click();
      const dialog = page.getByRole('dialog', { name: 'Terminal Configuration' });
      await dialog.waitFor();
      const id = dialog.getByLabel('Terminal ID');
      await page.waitForFunction(() => document.querySelector('#websocket-port')?.value === '9001');
      assert.equal(await dialog.getByLabel('Terminal Name').inputValue(), 'Front Desk');
      assert.ok(await dialog.getByText('Runs the sync server. Other terminals connect to this one.').isVisible());
      await page.screenshot({ path: join(artifactsDir, `terminal-config-${viewport.width}.png`) });

      await id.fill('  ');
      await dialog.getByRole('button', { name: 'Save Configuration' }).click();
      await dialog.getByText('Terminal ID is required').waitFor();

      await id.fill('T7');
      await dialog.getByLabel('WebSocket Port').fill('abc');
      await dialog.getByLabel('REST Port').fill('0');
      await dialog.getByRole('button', { name: 'client' }).click();
      assert.ok(await dialog.getByText('Connects to primary server for sync.').isVisible());
      await dialog.getByRole('button', { name: 'Save Configuration' }).click();
      await dialog.getByText('Primary address is required for backup/client terminals').waitFor();

      await dialog.getByLabel('Primary Server IP').fill(' 127.0.0.1 ');
      await dialog.getByRole('button', { name: 'Save Configuration' }).click();
      const outcome = dialog.getByText(/^(Configuration saved successfully!|Failed to save)/);
      await outcome.waitFor();
      assert.equal(await outcome.innerText(), 'Configuration saved successfully!');
      // It stays while the saved configuration is read again: the form shows the stored,
      // trimmed address once the reading has landed.
      await eventually(async () => assert.equal(await dialog.getByLabel('Primary Server IP').inputValue(), '127.0.0.1'));
      assert.equal(await outcome.innerText(), 'Configuration saved successfully!');
      await page.screenshot({ path: join(artifactsDir, `terminal-config-saved-${viewport.width}.png`) });
      assert.ok(await dialog.isVisible(), 'the dialog stays open after saving');

      assert.equal(
        runSql(server.dataDir, 'SELECT terminal_id, terminal_name, role, primary_address, websocket_port, rest_port FROM terminal_config'),
        'T7|Front Desk|client|127.0.0.1|8765|8766',
      );
      const now = await invokeInPage(page, 'get_terminal_config', { token });
      assert.deepEqual(now.ok, {
        terminalId: 'T7', terminalName: 'Front Desk', role: 'client', primaryAddress: '127.0.0.1', backupAddress: null,
        websocketPort: 8765, restPort: 8766, createdAt: null, updatedAt: null,
      });

      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await dialog.waitFor({ state: 'hidden' });
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
