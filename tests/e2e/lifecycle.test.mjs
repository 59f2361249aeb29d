// The program's services over its life (`tavolyn --serve`, on loopback):
// finishing the set-up wizard starts what a launch starts, so that kitchen
// screens and handhelds connect without a restart; and the program stops
// when asked, whatever it is doing: a primary and a client are sent SIGTERM
// at moments spread over their start-up, the client's connection, its
// catch-up and the relayed traffic, and each must be gone within 5 s every
// time. Afterwards the pair still links up, so the stops lost nothing.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, it } from 'node:test';
import { freePort } from '../../frontend/tests/browser/harness.mjs';

const binary = process.env.TAVOLYN_BINARY;
const roots = [];
// Every program a test starts, so that one a failed test leaves running is
// ended too: its pipe would otherwise keep this file's process, and CTest's
// wait for it, open until the time-out.
const running = new Set();
after(() => {
  for (const child of running) child.kill('SIGKILL');
  for (const dir of roots) rmSync(dir, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check, what, ms = 30_000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The environment without the caller's own TAVOLYN_* settings.
function env(extra) {
  const own = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('TAVOLYN_')));
  return { ...own, ...extra };
}

function sql(dataDir, statement) {
  return execFileSync('sqlite3', [join(dataDir, 'pos.db'), statement]).toString().trim();
}

class Terminal {
  constructor(name, shared) {
    const root = mkdtempSync(join(tmpdir(), `tavolyn-stop-${name}-`));
    roots.push(root);
    this.dataDir = join(root, 'data');
    this.shared = shared;
    this.child = null;
    this.log = '';
  }

  async start() {
    const port = await freePort();
    this.hostPort = port;
    this.key = randomBytes(24).toString('hex');
    this.log = '';
    this.exit = null;
    const child = spawn(binary, ['--serve', '--port', String(port), '--data-dir', this.dataDir], {
      env: env({
        TAVOLYN_HOST_KEY: this.key,
        TAVOLYN_DISCOVERY: 'off',
        TAVOLYN_SYNC_TOKEN: this.shared.token,
        TAVOLYN_WEB_PORT: String(this.shared.webPort),
        TAVOLYN_LOG: 'debug',
      }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.stderr.on('data', (d) => (this.log += d));
    running.add(child);
    this.exited = new Promise((resolve) =>
      child.once('exit', (code, signal) => {
        running.delete(child);
        resolve({ code, signal });
      }),
    );
    this.child = child;
  }

  async invoke(command, args = {}) {
    const res = await fetch(`http://127.0.0.1:${this.hostPort}/__host/invoke/${command}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${this.key}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    return { status: res.status, value: await res.json() };
  }

  // Sends SIGTERM and answers how long the program took to end (ms); a
  // program still there after 5 s is killed and reported as such.
  async stop() {
    const child = this.child;
    this.child = null;
    if (child.exitCode !== null || child.signalCode !== null) return { ms: 0, end: await this.exited };
    const sent = Date.now();
    child.kill('SIGTERM');
    const end = await Promise.race([this.exited, sleep(5_000).then(() => null)]);
    const ms = Date.now() - sent;
    if (end === null) {
      child.kill('SIGKILL');
      await this.exited;
      return { ms, end: null };
    }
    return { ms, end };
  }

  // A first run makes the database; then the terminal is configured as the
  // set-up wizard would leave it.
  async configure(terminalId, role, primaryAddress) {
    await this.start();
    await waitFor(() => this.log.includes('Browser host ready'), 'the first start');
    await this.stop();
    const primary = primaryAddress ? `'${primaryAddress}'` : 'NULL';
    sql(
      this.dataDir,
      `UPDATE settings SET setup_completed = 1, restaurant_name = 'Stop Test Kitchen' WHERE id = 1;` +
        `DELETE FROM terminal_config;` +
        `INSERT INTO terminal_config (id, terminal_id, terminal_name, role, primary_address, websocket_port) ` +
        `VALUES (1, '${terminalId}', '${terminalId} till', '${role}', ${primary}, ${this.shared.wsPort});`,
    );
  }
}

async function answers(url) {
  try {
    const res = await fetch(url);
    return res.status < 500;
  } catch {
    return false;
  }
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

it('finishing the set-up wizard on a primary starts its web server and sync at once', { timeout: 180_000 }, async () => {
  assert.ok(binary, 'TAVOLYN_BINARY names the program');
  const shared = { token: randomBytes(32).toString('hex'), wsPort: await freePort(), webPort: await freePort() };
  const primary = new Terminal('setup', shared);
  // A first run makes the database; the row of the terminal's identity only
  // moves its sync port off the default, which the wizard keeps.
  await primary.start();
  await waitFor(() => primary.log.includes('Browser host ready'), 'the first start');
  await primary.stop();
  sql(
    primary.dataDir,
    `INSERT INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port) ` +
      `VALUES (1, 'T1', 'Front till', 'primary', ${shared.wsPort});`,
  );
  await primary.start();
  await waitFor(() => primary.log.includes('Browser host ready'), 'the start before the set-up');
  assert.ok(primary.log.includes('Setup not completed, deferring sync/web server startup'));
  assert.equal(await answers(`http://127.0.0.1:${shared.webPort}/`), false, 'no web server before the set-up');

  const done = await primary.invoke('complete_setup_wizard', {
    input: {
      restaurantName: 'Lifecycle Kitchen',
      displayName: 'Asha Rao',
      username: 'asha',
      password: 'Lifecycle#2026',
      pin: '4821',
      managerPin: '9034',
      keepSampleData: false,
    },
  });
  assert.equal(done.status, 200, JSON.stringify(done.value));
  const started = await primary.invoke('start_post_setup_services', {});
  assert.equal(started.status, 200, JSON.stringify(started.value));
  // Kitchen screens and handhelds reach the web server, other terminals the sync server.
  await waitFor(() => primary.log.includes('Primary sync services started (post-setup)'), 'the post-setup start');
  const deadline = Date.now() + 30_000;
  while (!(await answers(`http://127.0.0.1:${shared.webPort}/`))) {
    assert.ok(Date.now() < deadline, `the web server never answered:\n${primary.log.slice(-3000)}`);
    await sleep(100);
  }
  assert.ok(await accepts(shared.wsPort), 'the sync server accepts connections');
  const stopped = await primary.stop();
  assert.ok(stopped.end !== null && stopped.ms <= 5_000, `the primary took ${stopped.ms} ms`);
});

it('SIGTERM at any moment of start-up and sync ends either terminal within 5 s', { timeout: 600_000 }, async () => {
  assert.ok(binary, 'TAVOLYN_BINARY names the program');
  const shared = { token: randomBytes(32).toString('hex'), wsPort: await freePort(), webPort: await freePort() };
  const primary = new Terminal('primary', shared);
  const client = new Terminal('client', shared);
  await primary.configure('T1', 'primary');
  await client.configure('T2', 'client', '127.0.0.1');

  await primary.start();
  await waitFor(() => primary.log.includes('Sync server started on port'), 'the primary to serve sync');

  // Moments from the very first instant to well after the catch-up (the
  // client pauses 0.5 s after connecting, then syncs in full), in a fixed
  // spread plus a few drawn at random.
  const moments = [0, 50, 150, 300, 500, 700, 900, 1200, 1600, 2200, 3000, 4500];
  for (let i = 0; i < 4; i += 1) moments.push(Math.floor(Math.random() * 4000));
  const slow = [];
  for (const [n, wait] of moments.entries()) {
    // Every third round stops the primary instead, while the client is linked to it.
    const stopPrimary = n % 3 === 2;
    await client.start();
    if (stopPrimary) {
      await waitFor(() => client.log.includes('Sync client auto-started'), 'the client to start sync');
      await sleep(wait);
      const { ms, end } = await primary.stop();
      if (end === null || ms > 5_000) slow.push(`primary after ${wait} ms took ${ms} ms:\n${primary.log.slice(-3000)}`);
      await primary.start();
      await waitFor(() => primary.log.includes('Sync server started on port'), 'the primary to serve sync again');
      await sleep(wait);
    } else {
      await sleep(wait);
    }
    const { ms, end } = await client.stop();
    if (end === null || ms > 5_000) slow.push(`client after ${wait} ms took ${ms} ms:\n${client.log.slice(-3000)}`);
  }
  assert.deepEqual(slow, [], slow.join('\n\n'));

  // The pair still links up and catches up after all that.
  const mark = primary.log.length;
  await client.start();
  await waitFor(() => primary.log.slice(mark).includes('New connection from'), 'the client to link up again', 60_000);
  const last = await client.stop();
  assert.ok(last.end !== null && last.ms <= 5_000, `the client took ${last.ms} ms`);
  const first = await primary.stop();
  assert.ok(first.end !== null && first.ms <= 5_000, `the primary took ${first.ms} ms`);
});
