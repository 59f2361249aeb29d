// End to end through the browser host in Debian's Chromium: the page gets the
// bridge, a command goes to the back end and its answer comes back, an event
// emitted through the bridge reaches the page, and the access table refuses
// what it must. Uses the front end's harness (and its playwright-core).
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';
import { launchBrowser, startBrowserHost } from '../../frontend/tests/browser/harness.mjs';

let server;
let chromium;

before(async () => {
  server = await startBrowserHost();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  server?.stop();
});

it('calls a command and receives an emitted event through the bridge', async () => {
  const context = await chromium.browser.newContext();
  await server.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${server.base}/`);

  const result = await page.evaluate(async () => {
    const bridge = window.__TAVOLYN_BRIDGE__;
    const outcome = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error }));
    const received = new Promise((resolve) => bridge.onEvent((message) => resolve(message)));
    const listened = await outcome(bridge.invoke('plugin:event|listen', { event: 'e2e:ping' }));
    const emitted = await outcome(bridge.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 42 } }));
    const message = await Promise.race([received, new Promise((r) => setTimeout(() => r('no event'), 10000))]);
    return {
      label: bridge.windowLabel,
      listened,
      emitted,
      message,
      // A real command of the back end, refusing a session it does not know.
      command: await outcome(bridge.invoke('validate_session', { token: 'not-a-session' })),
      unknown: await outcome(bridge.invoke('no_such_command', {})),
      refused: await outcome(bridge.invoke('plugin:window|close', {})),
    };
  });

  assert.equal(result.label, 'main');
  assert.equal(typeof result.listened.ok, 'number');
  assert.deepEqual(result.emitted, { ok: null });
  assert.equal(result.message.event, 'e2e:ping');
  assert.equal(typeof result.message.id, 'number');
  assert.deepEqual(result.message.payload, { n: 42 });
  assert.equal(typeof result.command.error, 'string');
  assert.notEqual(result.command.error, 'Command validate_session not found');
  assert.deepEqual(result.unknown, { error: 'Command no_such_command not found' });
  assert.deepEqual(result.refused, { error: 'Command plugin:window|close not allowed by ACL' });
  assert.deepEqual(errors, []);
  await context.close();
});
