// What the browser host's page may do and what it hands the browser: the page runs under the
// desktop's content security policy (its own scripts and calls pass, a script slipped into the
// page does not), and "Save to File" of the recovery key becomes a download named as the desktop
// names the file.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { artifactsDir, browserHostAvailable, completeNewSetup, downloadFrom, invokeInPage, launchBrowser, settled, startWizardHost } from './harness.mjs';

const hostBuilt = browserHostAvailable();
let server;
let chromium;

before(async () => {
  if (!hostBuilt) return;
  server = await startWizardHost();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.stop();
});

async function openPage() {
  const context = await chromium.browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  await server.enter(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) problems.push(m.text());
  });
  return { context, page, problems };
}

describe('the browser host page', { skip: !hostBuilt && 'the browser host is not built' }, () => {
  it('runs its own scripts and calls under the policy and refuses a script slipped in', async () => {
    const { context, page, problems } = await openPage();
    const response = await page.goto(`${server.base}/`);
    const policy = response.headers()['content-security-policy'];
    assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/=]{44}')+/);
    assert.ok(policy.includes(`connect-src 'self' ws://127.0.0.1:${new URL(server.base).port}`), policy);

    // The page itself works: its scripts run, its commands and its event socket pass.
    await page.getByText('Welcome to Tavolyn').waitFor();
    assert.deepEqual(await invokeInPage(page, 'check_setup_status'), { ok: { setupCompleted: false } });
    const socketOpens = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const socket = new WebSocket(`ws://${location.host}/__host/events`);
          socket.onopen = () => resolve(true);
          socket.onerror = () => resolve(false);
        }),
    );
    assert.equal(socketOpens, true);
    // Nothing of the page's own was refused on the way.
    assert.deepEqual(problems, []);

    // A script without a hash that the page is made to insert never runs.
    const outcome = await page.evaluate(
      () =>
        new Promise((resolve) => {
          // Answers once both refusals are reported and the image has loaded (its inline
          // handler has had its turn by then); a page that never refuses both fails at the bound.
          const violations = [];
          let loaded = false;
          const answer = () => resolve({ ran: window.__slippedIn === true, handler: window.__handlerRan === true, violations });
          const check = () => loaded && violations.length >= 2 && answer();
          document.addEventListener('securitypolicyviolation', (e) => {
            violations.push(e.violatedDirective);
            check();
          });
          const script = document.createElement('script');
          script.textContent = 'window.__slippedIn = true;';
          document.head.appendChild(script);
          const handler = document.createElement('img');
          handler.setAttribute('src', 'data:image/gif;base64,R0lGODlhAQABAAAAACw=');
          handler.setAttribute('onload', 'window.__handlerRan = true');
          handler.addEventListener('load', () => {
            loaded = true;
            check();
          });
          document.body.appendChild(handler);
          setTimeout(answer, 15_000);
        }),
    );
    assert.deepEqual(outcome.ran, false);
    assert.deepEqual(outcome.handler, false);
    assert.ok(outcome.violations.length >= 2 && outcome.violations.every((d) => d.startsWith('script-src')), JSON.stringify(outcome));
    await context.close();
  });

  it('hands the recovery key to the browser as the file the desktop would write', async () => {
    const { context, page } = await openPage();
    await page.goto(`${server.base}/`);
    await completeNewSetup(page);
    await page.getByText("You're all set!").waitFor();
    const key = (await page.getByTestId('recovery-key').textContent()).trim();
    assert.match(key, /^[A-Z0-9]{24}$/);

    const download = await downloadFrom(page, page.getByRole('button', { name: 'Save to File' }));
    assert.equal(download.suggestedFilename(), 'tavolyn-recovery-key.txt');
    const text = readFileSync(await download.path(), 'utf8');
    assert.equal(
      text,
      'Tavolyn POS \u2014 Owner Recovery Key\n' +
        '==================================\n\n' +
        `Recovery Key: ${key}\n\n` +
        'Keep this file in a safe place.\n' +
        'This key is needed to reset your password if you forget it.\n' +
        'Do not share this key with anyone.\n',
    );
    await page.getByText('Recovery key downloaded').waitFor();
    await page.getByText('Your browser received tavolyn-recovery-key.txt').waitFor();
    mkdirSync(artifactsDir, { recursive: true });
    await settled(page);
    await page.screenshot({ path: join(artifactsDir, 'recovery-key-download.png') });
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.screenshot({ path: join(artifactsDir, 'recovery-key-download-1024.png') });
    await context.close();
  });
});
