// The real browser host (`tavolyn --serve`) under what a local process without
// the key, or a page holding it, may try: many large keyless requests at once,
// store names that point at the program's own files, a request path built to
// forge a log line. Each test performs the attack and checks that nothing was
// lost: memory stays small and a normal client is answered, files keep their
// bytes, the log keeps one line per event. The data folder stays the owner's
// only, also when an older installation left it open.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, it } from 'node:test';
import { freePort, programEnv } from '../../frontend/tests/browser/harness.mjs';

const binary = process.env.TAVOLYN_BINARY;
const dataDirs = [];

after(() => {
  for (const dir of dataDirs) rmSync(dir, { recursive: true, force: true });
});

// Starts the host on `dataDir` and waits for its ready line.
async function startHost(dataDir) {
  const port = await freePort();
  const key = randomBytes(24).toString('hex');
  const child = spawn(binary, ['--serve', '--port', String(port), '--data-dir', dataDir], {
    // A new database draws the sample accounts' sign-in into demo-credentials.txt only when the
    // caller's shell does not set it: the tests below look for that file.
    env: programEnv({ TAVOLYN_HOST_KEY: key, TAVOLYN_DISCOVERY: 'off' }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const deadline = Date.now() + 30_000;
  while (!log.includes('Browser host ready')) {
    if (child.exitCode !== null || Date.now() > deadline) throw new Error(`the host did not start:\n${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  const base = `http://127.0.0.1:${port}`;
  return {
    port,
    base,
    log: () => log,
    rssKiB: () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]),
    invoke: async (cmd, args) => {
      const res = await fetch(`${base}/__host/invoke/${encodeURIComponent(cmd)}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      return { status: res.status, value: await res.json() };
    },
    stop: async () => {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

function newDataDir() {
  const dir = mkdtempSync(join(tmpdir(), 'tavolyn-attack-'));
  dataDirs.push(dir);
  return join(dir, 'data');
}

// One keyless request that announces 32 MiB and sends them unless the host
// closes first. Resolves with the status line the host answered, if any.
function largeKeylessRequest(port, host) {
  return new Promise((resolve) => {
    const total = 32 * 1024 * 1024;
    const chunk = Buffer.alloc(256 * 1024, 0x20);
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    let sent = 0;
    socket.on('data', (d) => (answer += d));
    socket.on('error', () => undefined);
    socket.on('close', () => resolve(answer.split('\r\n')[0]));
    socket.write(
      `POST /__host/invoke/get_settings HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n` +
        `Content-Length: ${total}\r\n\r\n`,
    );
    const pump = () => {
      while (sent < total && !socket.destroyed) {
        sent += chunk.length;
        if (!socket.write(chunk)) return socket.once('drain', pump);
      }
      // All sent: the attacker stalls with the connection open.
      setTimeout(() => socket.destroy(), 5_000);
    };
    pump();
  });
}

it('keeps its memory small under 60 large keyless requests and answers a normal client meanwhile', async () => {
  const host = await startHost(newDataDir());
  try {
    const before = host.rssKiB();
    let peak = before;
    const sampler = setInterval(() => (peak = Math.max(peak, host.rssKiB())), 20);
    const attack = [];
    for (let i = 0; i < 60; i += 1) {
      const [host_, refusal] = i % 2 === 0 ? ['evil.example', '403 Forbidden'] : [`127.0.0.1:${host.port}`, '401 Unauthorized'];
      attack.push(largeKeylessRequest(host.port, host_).then((status) => ({ status, refusal })));
    }
    const normal = await host.invoke('check_setup_status', {});
    const answers = await Promise.all(attack);
    await new Promise((r) => setTimeout(r, 300));
    clearInterval(sampler);
    console.log(`resident memory: ${Math.round(before / 1024)} MB before, ${Math.round(peak / 1024)} MB at most`);

    assert.deepEqual(normal, { status: 200, value: { setupCompleted: false } });
    // Each is refused (a client that keeps sending megabytes may see the
    // connection reset before it reads the refusal), none is served.
    for (const { status, refusal } of answers) assert.ok(status === '' || status === `HTTP/1.1 ${refusal}`, status);
    assert.ok(peak < 150 * 1024, `resident memory reached ${Math.round(peak / 1024)} MB (from ${Math.round(before / 1024)} MB)`);

    // A refused client with a small body reads its refusal.
    const small = await fetch(`${host.base}/__host/invoke/get_settings`, { method: 'POST', body: '{"token":"x"}' });
    assert.equal(small.status, 401);
  } finally {
    await host.stop();
  }
});

it('refuses every store name that points at a file of its own, through the host, and writes nothing', async () => {
  const dataDir = newDataDir();
  const host = await startHost(dataDir);
  try {
    // The sample accounts are written; a store of the front end's own is saved beside.
    const rid = (await host.invoke('plugin:store|load', { path: '.auth.dat' })).value;
    assert.equal((await host.invoke('plugin:store|set', { rid, key: 'auth', value: { token: 't' } })).status, 200);
    assert.equal((await host.invoke('plugin:store|save', { rid })).status, 200);

    const owned = readdirSync(dataDir).filter((name) => name !== 'stores');
    for (const expected of ['pos.db', 'demo-credentials.txt']) assert.ok(owned.includes(expected), owned.join(','));
    const bytes = () => Object.fromEntries(owned.filter((n) => !n.startsWith('pos.db')).map((n) => [n, statSync(join(dataDir, n)).isFile() ? readFileSync(join(dataDir, n), 'hex') : 'folder']));
    const kept = bytes();
    for (const path of [...owned, 'data.key', 'audit_hmac.key.enc', 'queue.db', 'pos.db-wal', 'pos.db-shm', '../data/pos.db', 'stores/../pos.db', '/etc/passwd']) {
      const answer = await host.invoke('plugin:store|load', { path });
      assert.equal(answer.status, 400, path);
      assert.match(answer.value, /^Invalid store name \(use letters, digits, '-', '_' and '\.', ending in \.json or \.dat\): /, path);
    }
    assert.deepEqual(bytes(), kept);
    assert.deepEqual(readdirSync(join(dataDir, 'stores')), ['.auth.dat']);
    assert.deepEqual(await host.invoke('check_setup_status', {}), { status: 200, value: { setupCompleted: false } });
  } finally {
    await host.stop();
  }
});

it('logs a request path built to forge a line on one line, escaped', async () => {
  const host = await startHost(newDataDir());
  try {
    const forged = '2026-01-01T00:00:00.000 info tavolyn_lib::shell: Browser host ready: FORGED';
    await new Promise((resolve) => {
      const socket = connect(host.port, '127.0.0.1');
      socket.on('error', resolve);
      socket.on('close', resolve);
      socket.resume();
      socket.end(`GET /x%0a${encodeURIComponent(forged)} HTTP/1.1\r\nHost: evil.example\r\n\r\n`);
    });
    await new Promise((r) => setTimeout(r, 200));
    const lines = host.log().split('\n');
    assert.ok(lines.some((l) => l.includes('Refused a request from another origin or host: GET /x\\n2026-01-01')), host.log());
    assert.ok(!lines.some((l) => l.startsWith(forged)), host.log());
  } finally {
    await host.stop();
  }
});

// Folders 0700 and files 0600, whatever an older version left.
function openEntries(dir) {
  const out = [];
  const walk = (path) => {
    const st = statSync(path);
    const mode = st.mode & 0o777;
    if (st.isDirectory()) {
      if (mode !== 0o700) out.push(`${path} ${mode.toString(8)}`);
      for (const name of readdirSync(path)) walk(join(path, name));
    } else if (mode !== 0o600) {
      out.push(`${path} ${mode.toString(8)}`);
    }
  };
  walk(dir);
  return out;
}

it('keeps the data folder and every file in it its owner\'s only, also an older open installation', async () => {
  const dataDir = newDataDir();
  let host = await startHost(dataDir);
  const rid = (await host.invoke('plugin:store|load', { path: '.auth.dat' })).value;
  await host.invoke('plugin:store|save', { rid });
  await host.stop();
  assert.deepEqual(openEntries(dataDir), []);

  chmodSync(dataDir, 0o755);
  chmodSync(join(dataDir, 'pos.db'), 0o644);
  chmodSync(join(dataDir, 'stores'), 0o755);
  chmodSync(join(dataDir, 'stores', '.auth.dat'), 0o644);
  writeFileSync(join(dataDir, 'demo-credentials.txt'), 'left readable', { mode: 0o644 });
  chmodSync(join(dataDir, 'demo-credentials.txt'), 0o644);
  host = await startHost(dataDir);
  try {
    assert.deepEqual(openEntries(dataDir), []);
  } finally {
    await host.stop();
  }
});
