// A till whose LAN cable is out is offline to its browser, yet the page talks only to its
// own program on 127.0.0.1, which answers whatever the LAN does. Here the browser is told it
// is offline (navigator.onLine false and the window's "offline" event; the page's own link
// stays up), and the screens must go on showing what the program holds now: the sync badge
// follows changes made behind the page's back, a save from its dialog goes through, and a
// held order reaches the Recall list.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { addPlain, chromium, host, querySql, sessionToken, shot, signIn } from './billing-fixture.mjs';
import { freePort, hoverUntilShown } from './harness.mjs';

/** What the browser believes once its network interface goes: the page itself keeps working. */
function believeOffline(page) {
  return page.evaluate(() => {
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
    window.dispatchEvent(new Event('offline'));
    return navigator.onLine;
  });
}

/** Calls a command behind the page's back: from this process, with the page's host cookie. */
async function invokeBehind(context, h, cmd, args) {
  const cookie = (await context.cookies(h.base)).map((c) => `${c.name}=${c.value}`).join('; ');
  const res = await fetch(`${h.base}/__host/invoke/${cmd}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', cookie },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  assert.ok(res.ok, `${cmd} refused: ${res.status} ${text}`);
  return text === '' ? null : JSON.parse(text);
}

const squeeze = (text) => text.replace(/\s+/g, ' ').trim();

describe('a browser that believes itself offline', () => {
  it('keeps the badge, the dialogs and the order lists working against its own program', async (t) => {
    if (!chromium) return t.skip('the program with its browser host is not built');
    // Ports of its own for the sync server and the web server that the services start.
    const h = await host({ TAVOLYN_WEB_PORT: String(await freePort()) });
    const { page, errors, context } = await signIn(h);
    const badge = page.getByRole('button', { name: 'Terminal sync' });
    const badgeIn = (status) => page.locator(`button[aria-label="Terminal sync"][data-status="${status}"]`);
    const tip = (text) => page.getByText(text, { exact: true }).locator('visible=true').first();
    // A primary of its own ports, its sync not started yet.
    const token = await sessionToken(page);
    const websocketPort = await freePort();
    const config = (terminalId, terminalName) => ({ terminalId, terminalName, role: 'primary', websocketPort, restPort: 8766 });
    await invokeBehind(context, h, 'update_terminal_config', { token, config: config('T1', 'Front Desk') });
    await badge.getByText('T1').waitFor();
    await badgeIn('disconnected').waitFor();

    // One order held while the browser still thinks itself online.
    await page.getByRole('tab', { name: 'Takeaway' }).click();
    await addPlain(page, 'Dal Makhani');
    await page.keyboard.press('F3');
    await page.getByRole('button', { name: /Recall \(1\)/ }).waitFor();

    assert.equal(await believeOffline(page), false);

    // Changed behind the page's back: the badge's polling still reaches the program.
    await invokeBehind(context, h, 'update_terminal_config', { token, config: config('T4', 'Till 4') });
    await badge.getByText('T4').waitFor();
    // A primary's changes wait for no one while its sync is off (the others ask its log when they link
    // up): no count of changes queued stands beside it, however much it sells.
    assert.equal(squeeze(await badge.innerText()), 'T4 (P)');

    // A save from the badge's own dialog goes through, and the badge shows what was saved.
    await badge.click();
    const dialog = page.getByRole('dialog', { name: 'Terminal Configuration' });
    await page.waitForFunction(() => document.querySelector('#terminal-id')?.value === 'T4');
    await dialog.getByLabel('Terminal ID').fill('T5');
    await dialog.getByRole('button', { name: 'Save Configuration' }).click();
    await dialog.getByText('Configuration saved successfully!').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await badge.getByText('T5').waitFor();

    // A second order held: the cart empties and the Recall list holds both.
    await addPlain(page, 'Paneer Tikka');
    await page.keyboard.press('F3');
    await page.getByText('No items in cart').waitFor();
    await page.getByRole('button', { name: /Recall \(2\)/ }).click();
    const held = JSON.parse(querySql(h.dataDir, "SELECT order_number FROM orders WHERE status = 'held'"));
    assert.equal(held.length, 2);
    const sheet = page.getByRole('dialog', { name: 'Held Orders' });
    for (const { order_number: number } of held) await sheet.getByRole('button', { name: new RegExp(`^${number}\\b`) }).waitFor();
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });

    // The badge in either window: sync off, then started behind the page's back.
    const pictures = async (status) => {
      for (const [width, height] of [[1280, 800], [1024, 768]]) {
        await page.setViewportSize({ width, height });
        await hoverUntilShown(page, badge, tip(`Status: ${status}`));
        assert.ok(await tip('T5 (Primary)').isVisible());
        await shot(page, `browser-offline-${status.toLowerCase()}-${width}x${height}`);
      }
    };
    await pictures('Offline');
    await invokeBehind(context, h, 'start_post_setup_services', {});
    await badgeIn('connected').waitFor();
    await pictures('Connected');

    assert.equal(await page.evaluate(() => navigator.onLine), false, 'the browser believed itself offline throughout');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
