// Starts a server for the built front end and a headless Chromium to drive it.
// Only loopback is used; Chromium is Debian's, never a downloaded one.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { accessSync, constants, existsSync, linkSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const frontendDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const artifactsDir = join(frontendDir, 'test-results');

// A port for a test's program to listen on. The kernel's own pick (listening
// on port 0) comes from the range it also hands to outgoing connections, and
// the tests running beside this one open thousands of those: a port it picked
// and let go may be one connection's end by the time the program binds it. So
// these come from below that range, drawn at random and checked free on every
// address, as tests/testing/ports.hpp draws them for the C++ tests.
const outgoingPortsFrom = (() => {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
  } catch {
    return 32768;
  }
})();

function listensOn(port, host) {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', (error) => (port === 0 ? reject(error) : resolve(null)));
    srv.listen(port, host, () => {
      const { port: bound } = srv.address();
      srv.close(() => resolve(bound));
    });
  });
}

// Checked free is not enough on its own: two test programs drawing at once can
// both find one port free before either listens on it. A drawn port is also
// claimed, while this process lives, by a file named after it in the folder the
// C++ tests claim theirs in (tests/testing/ports.hpp, the same rules): made
// whole by linking a finished file, and taken over once its process has ended.
const claimsFolder = '/tmp/tavolyn-test-ports';
const claimsUsable = (() => {
  try {
    mkdirSync(claimsFolder, { recursive: true, mode: 0o1777 });
    accessSync(claimsFolder, constants.W_OK);
    return true;
  } catch {
    return false;
  }
})();
const claimed = new Set();
let drafts = 0;
process.on('exit', () => {
  for (const path of claimed) rmSync(path, { force: true });
});

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

function claimPort(port) {
  if (!claimsUsable) return true;
  const path = join(claimsFolder, String(port));
  for (let attempt = 0; attempt < 2; attempt += 1) {
    const draft = `${path}.draft.${process.pid}.${(drafts += 1)}`;
    try {
      writeFileSync(draft, `${process.pid}\n`);
    } catch {
      return true;
    }
    let cause = null;
    try {
      linkSync(draft, path);
    } catch (error) {
      cause = error.code ?? 'failed';
    }
    rmSync(draft, { force: true });
    if (cause === null) {
      claimed.add(path);
      return true;
    }
    if (cause !== 'EEXIST') return true;
    let holder = 0;
    try {
      holder = Number.parseInt(readFileSync(path, 'utf8'), 10);
    } catch {
      holder = 0;
    }
    if (!(holder > 0) || alive(holder)) return false;
    // Moved aside first, so that of two programs taking one stale claim over only one removes it.
    const gone = `${path}.gone.${process.pid}.${(drafts += 1)}`;
    try {
      renameSync(path, gone);
      rmSync(gone, { force: true });
    } catch {
      // another program took it over first
    }
  }
  return false;
}

function releasePort(port) {
  const path = join(claimsFolder, String(port));
  if (claimed.delete(path)) rmSync(path, { force: true });
}

export async function freePort() {
  if (outgoingPortsFrom > 11000) {
    for (let tries = 0; tries < 200; tries += 1) {
      const port = 10000 + Math.floor(Math.random() * (outgoingPortsFrom - 10000));
      if (!claimPort(port)) continue;
      if ((await listensOn(port, '0.0.0.0')) !== null) return port;
      releasePort(port);
    }
  }
  return listensOn(0, '127.0.0.1');
}

// A fresh data folder is migrated and its sample accounts hashed before the first answer:
// seconds of bcrypt that a machine running other builds and sanitizer tests stretches.
async function waitForHttp(url, child, timeoutMs = 120_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}`);
    try {
      // One attempt that is accepted and never answered must not spend the whole wait.
      const res = await fetch(url, { signal: AbortSignal.timeout(5_000) });
      if (res.status < 500) return;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  throw new Error(`server at ${url} did not answer in time`);
}

/**
 * The environment a test starts the program with: the caller's, less every setting of the
 * program's own (TAVOLYN_*: the sample accounts' sign-in, the log level, ports, keys), so that
 * a shell that has them set changes nothing; then the test's own `extra`.
 */
export function programEnv(extra = {}) {
  const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('TAVOLYN_')));
  return { ...env, ...extra };
}

const repoDir = join(frontendDir, '..');
const hostBinary = process.env.TAVOLYN_BINARY ?? join(repoDir, 'build', 'src', 'tavolyn');

/** Whether the program with its browser host is built here. */
export function browserHostAvailable() {
  if (process.env.TAVOLYN_BINARY) return true;
  return existsSync(hostBinary) && existsSync(join(repoDir, 'src', 'shell', 'browser_host'));
}

/** What `promise` gives if it settles within `ms`, else undefined. */
function resultWithin(promise, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(undefined), ms);
    promise.then((value) => {
      clearTimeout(timer);
      resolve(value);
    });
  });
}

/**
 * The real browser host (`tavolyn --serve`) over frontend/dist with a fresh data folder.
 * `enter(context)` opens the start-up address once so that the context holds the host's cookie.
 */
export async function startBrowserHost({ dataDir = mkdtempSync(join(tmpdir(), 'tavolyn-data-')), env = {} } = {}) {
  const port = await freePort();
  const key = randomBytes(24).toString('hex');
  const child = spawn(hostBinary, ['--serve', '--port', String(port), '--data-dir', dataDir], {
    env: programEnv({
      TAVOLYN_HOST_KEY: key,
      TAVOLYN_FRONTEND_DIR: join(frontendDir, 'dist'),
      TAVOLYN_DISCOVERY: 'off',
      ...env,
    }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // However it ends: one ended by a signal has no exit code.
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let stopping = null;
  let stderr = '';
  // Whole lines only: a chunk may end inside one.
  let partial = '';
  let restarts = 0;
  child.stderr.on('data', (d) => {
    stderr = (stderr + d).slice(-4000);
    const lines = (partial + d).split('\n');
    partial = lines.pop();
    restarts += lines.filter((line) => line.includes('Restarting the application')).length;
  });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForHttp(`${base}/__host/bridge.js`, child);
  } catch (error) {
    child.kill('SIGKILL');
    throw new Error(`${error.message}\n${stderr}`);
  }
  return {
    base,
    dataDir,
    // The program's process, for a test that freezes it (SIGSTOP) as a hung machine would.
    pid: child.pid,
    kind: 'browser host',
    enter: async (context) => {
      const page = await context.newPage();
      await page.goto(`${base}/?key=${key}`);
      await page.close();
    },
    // How often the program has started again in the same process; it logs so once the
    // previous run has stopped listening.
    restarts: () => restarts,
    // Stops the program, once: `keepData` leaves the data folder for a later start, and a
    // later stop (a fixture's clean-up) neither waits again nor removes the folder that a
    // later start took on. A program that outlives SIGTERM by 30 s, or that ends by another
    // signal, fails the stop with the end of its log.
    stop: ({ keepData = false } = {}) => {
      stopping ??= (async () => {
        child.kill('SIGTERM');
        const end = await resultWithin(ended, 30_000);
        if (end === undefined) {
          child.kill('SIGKILL');
          await ended;
        }
        if (!keepData) rmSync(dataDir, { recursive: true, force: true });
        if (end === undefined) throw new Error(`the program did not stop within 30 s of SIGTERM\n${stderr}`);
        if (end.signal !== null && end.signal !== 'SIGTERM') throw new Error(`the program ended by ${end.signal}\n${stderr}`);
      })();
      return stopping;
    },
  };
}

/** The owner's PIN of the demo data that `DEMO_ENV` sets up. */
export const DEMO_OWNER_PIN = '1357';
/** The demo data's passwords and PINs, fixed so that a test can sign in. */
export const DEMO_ENV = {
  TAVOLYN_DEMO_OWNER_PASSWORD: 'Ownr2026',
  TAVOLYN_DEMO_STAFF_PASSWORD: 'Staf2026',
  TAVOLYN_DEMO_PINS: [DEMO_OWNER_PIN, '2468', '3579', '4680', '5791', '6802'].join(','),
};

/**
 * A set-up primary over the demo data: T1 "Front Desk" with the sync ports given, written
 * while the program is stopped, since it reads its identity once at start.
 */
export async function startDemoPrimary({ env = {}, websocketPort, restPort }) {
  const first = await startBrowserHost({ env: { ...DEMO_ENV, ...env } });
  await first.stop({ keepData: true });
  runSql(
    first.dataDir,
    "UPDATE settings SET setup_completed = 1 WHERE id = 1; DELETE FROM terminal_config; " +
      "INSERT INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port, rest_port) " +
      `VALUES (1, 'T1', 'Front Desk', 'primary', ${Number(websocketPort)}, ${Number(restPort)});`,
  );
  return startBrowserHost({ dataDir: first.dataDir, env: { ...DEMO_ENV, ...env } });
}

/**
 * The demo data in the real browser host, its set-up finished so that its pages start at sign-in;
 * `env` adds to DEMO_ENV.
 */
export async function startSetUpDemoHost({ env = {} } = {}) {
  const host = await startBrowserHost({ env: { ...DEMO_ENV, ...env } });
  runSql(host.dataDir, 'UPDATE settings SET setup_completed = 1 WHERE id = 1');
  return host;
}

/**
 * A demo primary (`startDemoPrimary`) whose local web server serves the LAN on a port of its own,
 * up before it is handed back: the host, with that server's address as `webBase`.
 */
export async function startLanPrimary() {
  const webPort = await freePort();
  const primary = await startDemoPrimary({ env: { TAVOLYN_WEB_PORT: String(webPort) }, websocketPort: await freePort(), restPort: await freePort() });
  const webBase = `http://127.0.0.1:${webPort}`;
  await waitForWebServer(webBase);
  return Object.assign(primary, { webBase });
}

/**
 * A LAN primary for the tests of one file: started before them where the program is built
 * (`enabled`), stopped after them. Its `primary` and `webBase` are there once the tests run.
 */
export function lanPrimaryForFile(enabled) {
  const held = { primary: undefined, webBase: undefined };
  before(async () => {
    if (!enabled) return;
    held.primary = await startLanPrimary();
    held.webBase = held.primary.webBase;
  });
  after(async () => {
    await held.primary?.stop();
  });
  return held;
}

const viteBin = join(frontendDir, 'node_modules', 'vite', 'bin', 'vite.js');

/**
 * A development build of the front end in a folder of its own, for what only development
 * builds carry (the UI-kit showcase). The caller removes the folder.
 */
export function buildDevelopmentBundle() {
  const outDir = mkdtempSync(join(tmpdir(), 'tavolyn-dev-bundle-'));
  execFileSync(process.execPath, [viteBin, 'build', '--mode', 'development', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: frontendDir,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  return outDir;
}

/** Vite's preview server over frontend/dist, or over `outDir`. */
export async function startPreviewServer({ outDir } = {}) {
  const port = await freePort();
  const folder = outDir ? ['--outDir', outDir] : [];
  const child = spawn(process.execPath, [viteBin, 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort', ...folder], {
    cwd: frontendDir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitForHttp(`${base}/`, child);
  return { base, kind: 'preview', enter: async () => undefined, stop: () => child.kill('SIGTERM') };
}

/**
 * `host`'s start address in a page of a context of its own (1280x800 unless `viewport` says), the
 * context holding the host's cookie; `errors` gathers the page's uncaught errors.
 */
export async function openHostPage(chromium, host, { viewport = { width: 1280, height: 800 } } = {}) {
  const context = await chromium.browser.newContext({ viewport });
  await host.enter(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${host.base}/`);
  return { context, page, errors };
}

export async function launchBrowser() {
  // launch() gives Chromium a fresh, empty profile folder of its own each time.
  const browser = await chromium.launch({
    executablePath: process.env.TAVOLYN_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  // Every page of every context keeps a record of its toasts, so that a test
  // held off by a loaded machine past a toast's few seconds still sees it.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.addInitScript(recordToasts);
    return context;
  };
  return {
    browser,
    close: async () => {
      await browser.close();
    },
  };
}

// Runs in the page before its own scripts. A toast is recorded once per text it
// shows: sonner updates a toast in place (a promise's loading, then its result).
function recordToasts() {
  const record = [];
  const shown = new WeakMap();
  Object.defineProperty(window, '__tavolynToasts', { value: record });
  const scan = () => {
    for (const element of document.querySelectorAll('[data-sonner-toast]')) {
      const text = (element.textContent ?? '').replace(/\s+/g, ' ').trim();
      if (text && shown.get(element) !== text) {
        shown.set(element, text);
        record.push({ text, taken: false });
      }
    }
  };
  new MutationObserver(scan).observe(document, { childList: true, subtree: true, characterData: true });
}

/**
 * Waits until a toast holding every one of `texts` has been shown, whether or
 * not it is still on the screen. Each toast answers one wait, so a second wait
 * for the same words needs a second toast. A string matches as Playwright's
 * `hasText` does (any case, spaces squeezed); a RegExp is tested on the toast's
 * whole text. Answers the toast's text.
 */
export async function seenToast(page, ...texts) {
  const wanted = texts.map((t) => (t instanceof RegExp ? { source: t.source, flags: t.flags } : { text: String(t) }));
  try {
    const hit = await page.waitForFunction(
      (wanted) => {
        const squeeze = (text) => text.replace(/\s+/g, ' ').trim().toLowerCase();
        const matches = (text) =>
          wanted.every((w) => (w.source !== undefined ? new RegExp(w.source, w.flags).test(text) : squeeze(text).includes(squeeze(w.text))));
        const hit = (window.__tavolynToasts ?? []).find((entry) => !entry.taken && matches(entry.text));
        if (hit) hit.taken = true;
        return hit?.text;
      },
      wanted,
      { polling: 100 },
    );
    return await hit.jsonValue();
  } catch (error) {
    const shown = await page.evaluate(() => (window.__tavolynToasts ?? []).map((entry) => entry.text)).catch(() => []);
    throw new Error(`${error.message}\nwanted a toast with ${texts.map(String).join(' + ')}; toasts shown: ${JSON.stringify(shown)}`);
  }
}

/**
 * Clicks `control` and answers the download it starts. Should none come, the
 * error says what the page did after the click (the commands it called, the
 * toasts it showed, what it wrote to its console), and a click that could not
 * be made fails with Playwright's own account of what held it.
 */
export async function downloadFrom(page, control) {
  const calls = [];
  const logged = [];
  const onRequest = (r) => {
    const command = r.url().match(/\/__host\/invoke\/([^/?]+)/);
    if (command) calls.push(command[1]);
  };
  const onConsole = (m) => logged.push(`${m.type()}: ${m.text()}`);
  const toastsBefore = await page.evaluate(() => (window.__tavolynToasts ?? []).length);
  page.on('request', onRequest);
  page.on('console', onConsole);
  const download = page.waitForEvent('download');
  download.catch(() => undefined);
  try {
    await control.click();
    return await download;
  } catch (error) {
    const toasts = await page.evaluate((from) => (window.__tavolynToasts ?? []).slice(from).map((entry) => entry.text), toastsBefore).catch(() => []);
    throw new Error(`${error.message}\nafter the click: commands ${JSON.stringify(calls)}; toasts ${JSON.stringify(toasts)}; console ${JSON.stringify(logged)}`);
  } finally {
    page.off('request', onRequest);
    page.off('console', onConsole);
  }
}

/** The arguments of every call of one command the page made, in order. */
export function watchCalls(page, cmd) {
  const calls = [];
  page.on('request', (r) => r.url().endsWith(`/__host/invoke/${cmd}`) && calls.push(r.postDataJSON()));
  return calls;
}

/** Calls a command or host operation through the page's bridge: { ok: result } or { error }. */
export const invokeInPage = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__TAVOLYN_BRIDGE__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ error: e })), [cmd, args]);

/**
 * Turns the mouse wheel over the screen until `target` lies wholly inside the window with
 * nothing over its middle (such as the top bar), then clicks that middle with the mouse:
 * the only scrolling is the wheel's, and the page as a whole stays where it is.
 */
export async function wheelToAndClick(page, target, what) {
  const { width, height } = page.viewportSize();
  await page.mouse.move(width / 2, height / 2);
  const reachable = async () => {
    const box = await target.boundingBox();
    if (!box || box.y < 0 || box.y + box.height > height) return { box, ok: false };
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    return { box, ok: await target.evaluate((el, [px, py]) => el.contains(document.elementFromPoint(px, py)), [x, y]) };
  };
  let state = await reachable();
  for (let turns = 0; turns < 60 && !state.ok; turns += 1) {
    await page.mouse.wheel(0, state.box && state.box.y < height / 2 ? -150 : 150);
    await page.waitForTimeout(60);
    state = await reachable();
  }
  // Let a smooth scroll come to rest before aiming.
  for (let settled = false; !settled; ) {
    await page.waitForTimeout(100);
    const again = await reachable();
    settled = again.box?.y === state.box?.y;
    state = again;
  }
  assert.ok(state.ok, `${what} cannot be brought into the window by the wheel`);
  assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop), 0, 'the page itself never scrolls');
  await page.mouse.click(state.box.x + state.box.width / 2, state.box.y + state.box.height / 2);
}

// A tooltip opens on a pointer move over its trigger. On a loaded machine the top bar can
// render again between the move and the opening, and the new button has seen no move: the
// pointer leaves and comes back, as a person's would, until the tooltip shows.
export async function hoverUntilShown(page, trigger, tip) {
  for (let attempt = 1; ; attempt += 1) {
    await page.mouse.move(0, 400);
    await trigger.hover();
    try {
      await tip.waitFor({ timeout: 5_000 });
      return;
    } catch (e) {
      if (attempt === 6) throw e;
    }
  }
}

/** Whether `target` starts below the bottom of the window, so that reaching it needs scrolling. */
export async function belowTheWindow(page, target) {
  const box = await target.boundingBox();
  return box.y + box.height > page.viewportSize().height;
}

/**
 * Runs `sql` with the sqlite3 tool on the database file `dbPath`; its output, trimmed. The
 * running program may hold a write lock at that moment (a timer's sweep, a page's save), so
 * the tool waits for it as the program's own connections do instead of failing at once.
 */
export function sqliteTool(dbPath, sql, { json = false, readonly = false } = {}) {
  const args = ['-cmd', '.timeout 15000', ...(json ? ['-json'] : []), ...(readonly ? ['-readonly'] : []), dbPath, sql];
  return execFileSync('sqlite3', args, { encoding: 'utf8' }).trim();
}

/** The data folder's main database file. */
export function mainDatabase(dataDir) {
  return join(dataDir, readdirSync(dataDir).find((f) => f.endsWith('.db') && !f.startsWith('queue')));
}

/** Runs `sql` with the sqlite3 tool on the data folder's main database; its output, trimmed. */
export function runSql(dataDir, sql) {
  return sqliteTool(mainDatabase(dataDir), sql);
}

/** The session the host's store keeps for the page, or null when it keeps none. */
function storedSession(page) {
  return page.evaluate(async () => {
    const store = await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|load', { path: '.auth.dat' });
    return window.__TAVOLYN_BRIDGE__.invoke('plugin:store|get', { rid: store, key: 'auth' });
  });
}

/** The signed-in page's session token, as the host's store keeps it. */
export async function sessionToken(page) {
  return (await storedSession(page)).token;
}

const startsWith = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}`);

/** Opens a screen from the billing top bar's "More" menu. */
export async function fromMoreMenu(page, entry) {
  await page.getByTestId('pos-top-bar').getByRole('button', { name: 'More', exact: true }).click();
  await page.getByRole('menuitem', { name: startsWith(entry) }).click();
}

/** Chooses an entry of the signed-in user's menu. */
export async function fromUserMenu(page, entry) {
  await page.getByRole('button', { name: 'User menu' }).click();
  await page.getByRole('menuitem', { name: startsWith(entry) }).click();
}

/**
 * Signs out through the user's menu and its confirmation, and returns once the program has
 * ended the session and the host's store holds it no more. The sign-in screen shows before
 * either: a window closed at that moment would leave the next one signed in.
 */
export async function signOut(page) {
  const ended = page.waitForResponse((r) => r.url().endsWith('/__host/invoke/logout'));
  await fromUserMenu(page, 'Logout');
  await page.getByRole('dialog', { name: 'Confirm Logout' }).getByRole('button', { name: 'Logout', exact: true }).click();
  assert.ok((await ended).ok(), 'the program refused the sign-out');
  await eventually(async () => assert.equal(await storedSession(page), null));
}

/**
 * Waits until no finite animation or transition of the page is running (an opening
 * sheet, a colour fading over, a toast's entrance), so that a picture or a check of
 * what stays put sees the settled screen. Endless ones (spinners) are not waited for.
 */
export async function settled(page) {
  await page.evaluate(async () => {
    const running = () =>
      document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
    for (let batch = running(); batch.length > 0; batch = running()) {
      await Promise.all(batch.map((a) => a.finished.catch(() => undefined)));
    }
  });
}

/**
 * Waits until the finite animations of one element and its children have run out, as
 * `settled` does for the page. An animation cancelled on the way (a toast's entrance
 * replaced by its stacking move, a sheet closed and opened again) counts as done: its
 * `finished` rejects with an AbortError, which is no fault of the screen.
 */
export async function settledWithin(locator) {
  await locator.evaluate(async (el) => {
    const running = () =>
      el.getAnimations({ subtree: true }).filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
    for (let batch = running(); batch.length > 0; batch = running()) {
      await Promise.all(batch.map((a) => a.finished.catch(() => undefined)));
    }
  });
}

/**
 * Retries an assertion, plain or async, for up to 15 s: the page writes after it shows, and a
 * loaded machine answers slowly. An async check is awaited here, or its failure would escape
 * the retry.
 */
export async function eventually(check) {
  for (let i = 0; ; i += 1) {
    try {
      return await check();
    } catch (e) {
      if (i >= 150) throw e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

/** Signs `user` in with `pin` on the start screen, unless the host kept a session of the run before. */
export async function signInWithPinUnlessSignedIn(page, user, pin) {
  const home = page.getByTestId('signed-in-home');
  await page.getByTestId('login-screen').or(home).first().waitFor();
  if (await home.isVisible()) return;
  await page.getByLabel('Select User', { exact: true }).click();
  await page.getByRole('option', { name: user, exact: true }).click();
  await page.getByLabel('PIN', { exact: true }).fill(pin);
  await page.getByRole('button', { name: 'Sign In with PIN' }).click();
  await home.waitFor();
}

/**
 * The set-up wizard of a new restaurant, Spice Garden, up to its last step: the owner Asha (sign-in
 * "asha", password Secret123, PIN 123456, manager PIN 9876), no sample data.
 */
export async function completeNewSetup(page) {
  await page.getByText('Welcome to Tavolyn').waitFor();
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByText('Terminal Role').waitFor();
  await page.getByRole('button', { name: 'Next' }).click();
  await page.locator('#restaurant-name').fill('Spice Garden');
  await page.getByRole('button', { name: 'Next' }).click();
  await page.getByText('Owner Account').waitFor();
  await page.locator('#display-name').fill('Asha');
  await page.locator('#username').fill('asha');
  await page.locator('#password').fill('Secret123');
  await page.locator('#confirm-password').fill('Secret123');
  await page.locator('#pin').fill('123456');
  await page.locator('#manager-pin').fill('9876');
  await page.getByRole('button', { name: 'Next' }).click();
  await page.getByLabel('Start clean').click();
  await page.getByRole('button', { name: 'Complete Setup' }).click();
}

/**
 * A fresh program whose set-up wizard starts its services on ports of its own, so that wizards run
 * side by side: the web server on `webPort` (TAVOLYN_WEB_PORT), the sync server on `wsPort`, which
 * the terminal row the wizard completes names (as one an installer left would). Either may be given,
 * for a test that holds it with another program first.
 */
export async function startWizardHost({ env = {}, webPort, wsPort } = {}) {
  const web = webPort ?? (await freePort());
  const ws = wsPort ?? (await freePort());
  const host = await startBrowserHost({ env: { TAVOLYN_WEB_PORT: String(web), ...env } });
  runSql(
    host.dataDir,
    `INSERT INTO terminal_config (id, terminal_id, terminal_name, role, websocket_port) VALUES (1, 'T1', 'Main Terminal', 'primary', ${ws}) ` +
      `ON CONFLICT(id) DO UPDATE SET websocket_port = excluded.websocket_port`,
  );
  return Object.assign(host, { webPort: web, wsPort: ws });
}

/**
 * A primary set up through the wizard (the owner Meera, password Secret123, PIN 4321, no sample
 * data), its sync server moved to `wsPort` and its services started; `env` goes to its host.
 */
export async function startSetUpPrimary(chromium, { wsPort, managerPin, env = {} }) {
  const host = await startBrowserHost({ env });
  const context = await chromium.browser.newContext();
  await host.enter(context);
  const page = await context.newPage();
  await page.goto(`${host.base}/`);
  await page.getByText('Welcome to Tavolyn').waitFor();
  const made = await invokeInPage(page, 'complete_setup_wizard', {
    input: {
      restaurantName: 'Spice Garden', displayName: 'Meera', username: 'meera', password: 'Secret123',
      pin: '4321', managerPin, keepSampleData: false,
    },
  });
  if (!made.ok) throw new Error(`set-up: ${JSON.stringify(made)}`);
  const login = await invokeInPage(page, 'login', { input: { username: 'meera', password: 'Secret123' } });
  if (!login.ok) throw new Error(`sign-in: ${JSON.stringify(login)}`);
  const moved = await invokeInPage(page, 'update_terminal_config', {
    token: login.ok.token,
    config: { terminalId: 'T1', terminalName: 'Front Desk', role: 'primary', websocketPort: wsPort, restPort: 8766 },
  });
  if (moved.ok !== null) throw new Error(`terminal config: ${JSON.stringify(moved)}`);
  const started = await invokeInPage(page, 'start_post_setup_services');
  if (started.ok !== null) throw new Error(`services: ${JSON.stringify(started)}`);
  await context.close();
  return host;
}

/** Waits until a primary's local web server at `base` answers: its start-up waits up to 5 s for the sync server first. */
export async function waitForWebServer(base) {
  for (let i = 0; i < 150; i += 1) {
    try {
      const res = await fetch(`${base}/api/kds/auth/users`, { signal: AbortSignal.timeout(3_000) });
      if (res.ok) return;
    } catch {
      /* not yet */
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no web server at ${base}`);
}

/**
 * The captain routes of the web server at `webBase`, called as the handheld app calls them:
 * `(method, path, token, body)` gives the status, the JSON answer (null for a plain-text
 * refusal) and its text.
 */
export function captainRoutes(webBase) {
  return async (method, path, token, body) => {
    const res = await fetch(`${webBase}/api/captain${path}`, {
      method,
      headers: { ...(body ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(60_000),
    });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      /* a plain-text refusal */
    }
    return { status: res.status, json, text };
  };
}

/** A waiter's handheld signed in with `pin` through the captain routes at `webBase`: its session token. */
export async function captainSignIn(webBase, username, pin, device) {
  const r = await captainRoutes(webBase)('POST', '/auth/login', null, { username, authType: 'pin', credential: pin, deviceId: device, deviceName: device });
  if (r.status !== 200) throw new Error(`handheld sign-in of ${username}: ${r.status} ${r.text}`);
  return r.json.token;
}
