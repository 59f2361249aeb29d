// The printer section of the settings dialog through the program's browser host: a stored
// printer loads into its card, the print server's port and the station form refuse what
// they must before anything is sent, and the print server panel shows the relay's status.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { artifactsDir, seenToast } from './harness.mjs';
import { chromium, host, leave, openSettings, SIZES, storedSoon } from './settings-fixture.mjs';


const openSection = (dialog, label) => dialog.getByTestId('settings-section-list').getByRole('button', { name: label, exact: true }).click();
const shot = (page, name) => page.screenshot({ path: join(artifactsDir, `${name}.png`) });
const content = (dialog) => dialog.getByTestId('settings-content');


function skip(t) {
  if (!chromium) {
    t.skip('the program with its browser host is not built');
    return true;
  }
  return false;
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

async function openPrinter(h, options) {
  const s = await openSettings(h, 'Owner', options);
  await openSection(s.dialog, 'Printer');
  await content(s.dialog).getByRole('heading', { name: 'Printer Configuration' }).waitFor();
  return s;
}

describe('printer settings', () => {
  it('loads a saved network bill printer and shows every block', async (t) => {
    if (skip(t)) return;
    const h = await host("UPDATE settings SET printer_bill = '192.168.1.100:9100', bill_paper_width = 'width58mm', printer_kot = 'Kitchen Star' WHERE id = 1;");
    for (const [name, size] of Object.entries(SIZES)) {
      const s = await openPrinter(h, { size });
      const section = content(s.dialog);
      const bill = section.getByTestId('printer-card-bill');
      await bill.getByLabel('IP Address', { exact: true }).waitFor();
      assert.equal(await bill.getByLabel('IP Address', { exact: true }).inputValue(), '192.168.1.100');
      assert.equal(await bill.getByLabel('Port', { exact: true }).inputValue(), '9100');
      assert.equal(await bill.getByRole('button', { name: 'Network', exact: true }).getAttribute('aria-pressed'), 'true');
      assert.equal(await bill.getByRole('button', { name: '58mm (2")', exact: true }).getAttribute('aria-pressed'), 'true');
      // A name without ':' is a spooler printer; the counter card was never set and stays as it was.
      const kot = section.getByTestId('printer-card-kot');
      assert.equal(await kot.getByRole('button', { name: 'USB', exact: true }).getAttribute('aria-pressed'), 'true');
      assert.equal(await kot.getByLabel('Select Printer', { exact: true }).inputValue(), '');
      const counter = section.getByTestId('printer-card-counter');
      await counter.getByText('Dedicated printer for counter/pickup copies. Falls back to bill printer if not set.').waitFor();
      await section.getByText('Print Preview', { exact: true }).waitFor();
      await section.getByRole('heading', { name: 'Station Printers' }).waitFor();
      await section.getByRole('heading', { name: 'Print Server' }).waitFor();
      await shot(s.page, `printer-settings-${name}`);
      assert.deepEqual(s.errors, []);
      await leave(s);
    }
  });

  it('tests and saves a role printer', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const s = await openPrinter(h);
    const counter = content(s.dialog).getByTestId('printer-card-counter');
    await counter.getByRole('button', { name: 'Test', exact: true }).click();
    await counter.getByText('Please enter printer address').waitFor();
    await counter.getByRole('button', { name: 'Network', exact: true }).click();
    await counter.getByLabel('IP Address', { exact: true }).fill('127.0.0.1');
    await counter.getByLabel('Port', { exact: true }).fill('1');
    await counter.getByRole('button', { name: 'Test', exact: true }).click();
    await counter.getByText('Connection failed', { exact: true }).waitFor();
    await counter.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Counter printer saved!');
    await storedSoon(h, 'SELECT printer_counter FROM settings WHERE id = 1', '127.0.0.1:1');
    assert.deepEqual((await calls(s.page, 'test_printer'))[0].config, {
      name: 'Counter Printer', connectionType: 'network', address: '127.0.0.1:1', paperWidth: 'width80mm', station: null, isActive: true,
    });
    await leave(s);
  });

  it('refuses a print server port outside 1024 to 65535 before any call', async (t) => {
    if (skip(t)) return;
    const h = await host();
    const s = await openPrinter(h);
    const section = content(s.dialog);
    const server = section.getByTestId('print-server');
    const port = server.getByLabel('Port', { exact: true });
    await port.fill('80');
    await server.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Port must be between 1024 and 65535');
    assert.deepEqual(await calls(s.page, 'save_print_relay_config'), []);
    await port.fill('9200');
    await server.getByLabel('Enable print server').click();
    await server.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Print server config saved');
    await storedSoon(h, 'SELECT print_relay_enabled, print_relay_port FROM settings WHERE id = 1', '1|9200');
    await leave(s);
  });

  it('checks the station form and lists the saved station printer', async (t) => {
    if (skip(t)) return;
    const h = await host("INSERT INTO station_printers (station, address, paper_width, is_active) VALUES ('kitchen', 'Kitchen Star', 'width58mm', 1);");
    const s = await openPrinter(h);
    const section = content(s.dialog);
    const list = section.getByRole('list', { name: 'Station printers' });
    await list.getByText('KOT: Kitchen Star (58mm)').waitFor();
    await section.getByRole('button', { name: '+ Add Station Printer' }).click();
    const form = section.getByTestId('station-printer-form');
    const options = await form.getByLabel('Station', { exact: true }).locator('option').allTextContents();
    assert.ok(!options.includes('Main Kitchen'), `a station with a printer is not offered: ${options}`);
    assert.ok(options.includes('Tandoor'));
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Please select a station');
    await form.getByLabel('Station', { exact: true }).selectOption({ label: 'Tandoor' });
    await form.getByLabel('Station port', { exact: true }).fill('');
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Please enter printer address');
    assert.deepEqual(await calls(s.page, 'save_station_printer'), []);
    await form.getByLabel('Station IP', { exact: true }).fill('10.0.0.7');
    await form.getByLabel('Station port', { exact: true }).fill('9100');
    await form.getByLabel('Counter IP', { exact: true }).fill('10.0.0.8');
    await form.getByRole('button', { name: '58mm', exact: true }).click();
    await shot(s.page, 'printer-settings-station-form');
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    await seenToast(s.page, 'Saved tandoor printer');
    await list.getByText('KOT: 10.0.0.7:9100 (80mm) \u00a0|\u00a0 Counter: 10.0.0.8:9100 (58mm)').waitFor();
    await section.getByRole('button', { name: '+ Add Station Printer' }).waitFor();
    await storedSoon(h, "SELECT address, counter_address, counter_paper_width FROM station_printers WHERE station = 'tandoor'", '10.0.0.7:9100|10.0.0.8:9100|width58mm');
    await leave(s);
  });

  it('shows the relay status panel and its buttons', async (t) => {
    if (skip(t)) return;
    const h = await host();
    let s = await openPrinter(h);
    let panel = content(s.dialog).getByLabel('Print server status');
    await panel.getByText('Stopped', { exact: true }).waitFor();
    assert.match(await panel.innerText(), /Port\s+9100[\s\S]*Active Connections\s+0[\s\S]*Total Jobs\s+0/);
    await content(s.dialog).getByRole('button', { name: 'Start Server' }).click();
    await seenToast(s.page, 'Start failed', 'No bill printer configured. Configure a USB bill printer first.');
    // The relay's status goes out without a session token.
    const status = await calls(s.page, 'get_print_relay_status');
    assert.ok(status.length >= 1);
    assert.ok(status.every((args) => !('token' in args)));
    await leave(s);

    s = await openPrinter(h, { answers: { get_print_relay_status: { running: true, port: 9100, activeConnections: 2, totalJobs: 17, lastError: 'Job too large' }, stop_print_relay: null } });
    panel = content(s.dialog).getByLabel('Print server status');
    await panel.getByText('Running', { exact: true }).waitFor();
    assert.match(await panel.innerText(), /Active Connections\s+2[\s\S]*Total Jobs\s+17[\s\S]*Last error: Job too large/);
    await shot(s.page, 'printer-settings-relay-running');
    await content(s.dialog).getByRole('button', { name: 'Stop Server' }).click();
    await seenToast(s.page, 'Print server stopped');
    assert.equal((await calls(s.page, 'stop_print_relay')).length, 1);
    await leave(s);
  });
});
