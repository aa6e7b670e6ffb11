// The web client in a real browser, on the real servers: starts the
// development account service, a dedicated server that checks tokens with
// it, and nginx with the local https site; opens the page in headless
// Chromium, registers a pilot, logs in again after a reload, plays through
// the server browser and the lobby into the match over "wss://<page>/ws",
// launches and flies. A desktop client in the same match must see the web
// pilot's ship move. Prints the figures (download size, frame times) and
// leaves screenshots in the output folder.
//
//   node browser_test.mjs --build=DESKTOP_BUILD --web=WEB_DIST [--out=DIR]
//
// Chromium comes from PATH (or CHROMIUM=path). Run from tools/test-web.sh.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '../..');
const arg = (name, fallback) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? hit.slice(name.length + 3) : fallback;
};
const BUILD = path.resolve(arg('build', path.join(ROOT, 'build/test')));
const WEB = path.resolve(arg('web', path.join(ROOT, 'build/web/dist')));
const OUT = path.resolve(arg('out', path.join(ROOT, 'build/web/test-output')));
const STEP_MS = 60000;

const children = [];
let currentPage = null;
let runDir = null;
const logs = {};
let failed = false;

function log(...a) { console.log('[web-test]', ...a); }

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

function start(name, cmd, args, opts = {}) {
  const child = spawn(cmd, args, { ...opts, stdio: ['ignore', 'pipe', 'pipe'], detached: false });
  logs[name] = '';
  const keep = (d) => { logs[name] += d.toString(); if (logs[name].length > 2e6) logs[name] = logs[name].slice(-1e6); };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  child.on('exit', (code, sig) => { logs[name] += `\n[exited ${code ?? sig}]\n`; });
  children.push(child);
  return child;
}

async function until(what, fn, timeout = STEP_MS, every = 100) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, every));
  }
}

function answers(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (tools/install-deps.sh installs it)');
}

function dirSize(dir) {
  let total = 0;
  for (const f of fs.readdirSync(dir)) {
    const p = path.join(dir, f);
    const st = fs.statSync(p);
    total += st.isDirectory() ? dirSize(p) : st.size;
  }
  return total;
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const run = fs.mkdtempSync(path.join(os.tmpdir(), 'virivezir-web-'));
  runDir = run;
  const key = [...Array(32)].map(() => Math.floor(Math.random() * 16).toString(16)).join('');
  const [apiPort, gamePort, httpsPort] = [await freePort(), await freePort(), await freePort()];
  const env = { ...process.env, ASAN_OPTIONS: 'detect_leaks=0', ALSOFT_DRIVERS: 'null' };

  // The account service, and a dedicated server that validates tokens with it.
  start('accounts', path.join(BUILD, 'tools/dev_account_service/virivezir-dev-accounts'), [`--port=${apiPort}`],
    { env: { ...env, VIRIVEZIR_API_KEY: key } });
  await until('the account service', () => answers(apiPort));
  const serverDir = path.join(run, 'server');
  fs.mkdirSync(serverDir);
  fs.writeFileSync(path.join(serverDir, 'server.cfg'), JSON.stringify({
    server: { name: 'Virivezir Central' }, network: { port: gamePort },
    api: { enabled: true, base_url: `http://127.0.0.1:${apiPort}/api` },
    security: { require_auth: true }, rcon: { enabled: false },
  }));
  start('server', path.join(BUILD, 'apps/virivezir-server'), ['--config=server.cfg'],
    { cwd: serverDir, env: { ...env, VIRIVEZIR_USER_DIR: serverDir, VIRIVEZIR_API_KEY: key } });
  await until('the dedicated server', () => logs.server.includes('Server started successfully on port'));

  // nginx with the local site: https on its own port, /api and /ws behind it.
  start('nginx', 'bash', [path.join(ROOT, 'tools/web-serve.sh'), `--root=${WEB}`, `--port=${httpsPort}`,
    `--api-port=${apiPort}`, `--game-port=${gamePort}`, `--run-dir=${path.join(run, 'nginx')}`], { env });
  await until('nginx', () => answers(httpsPort));
  const origin = `https://localhost:${httpsPort}`;

  // A second pilot for the desktop client, registered straight with the service.
  const reg = await fetch(`http://127.0.0.1:${apiPort}/api/auth/register`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'desk_pilot', email: 'desk@example.org', password: 'desk-password-1' }),
  }).then((r) => r.json());
  if (!reg.success) throw new Error(`registering the desktop pilot: ${JSON.stringify(reg)}`);

  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
      '--autoplay-policy=no-user-gesture-required', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 }, ignoreHTTPSErrors: true });
  currentPage = page;
  logs.page = '';
  page.on('console', (m) => { logs.page += m.text() + '\n'; });
  page.on('pageerror', (e) => { logs.page += `[page error] ${e.message}\n`; });

  const probe = () => page.evaluate(() => (window.Module && Module.ccall && Module.calledRun
    ? JSON.parse(Module.ccall('vz_probe', 'string', [], [])) : null));
  const find = (text, nth = 0) => page.evaluate(([t, n]) => (window.Module && Module.ccall && Module.calledRun
    ? JSON.parse(Module.ccall('vz_find_control', 'string', ['string', 'number'], [t, n])) : null), [text, nth]);
  // Clicks a control once it is laid out and holds still.
  const click = async (text, nth = 0) => {
    let last = null;
    const r = await until(`a control "${text}"`, async () => {
      const now = await find(text, nth);
      const still = now && now.w > 0 && now.h > 0 && last && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return still ? now : null;
    });
    await page.mouse.move(r.x + r.w / 2, r.y + r.h / 2);
    await page.waitForTimeout(50);
    await page.mouse.click(r.x + r.w / 2, r.y + r.h / 2);
    await page.waitForTimeout(150);
  };
  const type = async (field, text) => {
    await click(field);
    await page.keyboard.type(text, { delay: 15 });
  };
  const shot = (name) => page.screenshot({ path: path.join(OUT, name) });

  // Register: a new pilot lands on the main menu, logged in.
  await page.goto(`${origin}/`);
  await until('the login screen', () => find('PILOT ACCESS'), 90000);
  const downloaded = dirSize(WEB);
  await click('Register');
  await type('At least 3 characters', 'web_pilot');
  await type('pilot@example.org', 'web@example.org');
  await type('At least 8 characters', 'web-password-1');
  await type('Password again', 'web-password-1');
  await click('RegisterButton');
  await until('the main menu after registering', () => find('PLAY'));
  await shot('web_main_menu.png');

  // Tokens live as long as the page: after a reload the pilot logs in again.
  await page.reload();
  await until('the login screen after a reload', () => find('PILOT ACCESS'), 90000);
  await type('Pilot name', 'web_pilot');
  await type('Password', 'web-password-1');
  await click('LoginButton');
  await until('the main menu after logging in', () => find('PLAY'));

  // Play: the server browser lists the server this test runs (after the
  // service's two official entries); joining goes through /ws.
  await click('PLAY');
  await until('the server list', () => find('JOIN', 2));
  await click('JOIN', 2);
  await until('the lobby', () => find('CREATE GALAXY'));
  await click('QUICK PLAY');
  const inArena = await until('the arena', async () => { const p = await probe(); return p && p.ship ? p : null; });
  log(`in the arena as peer ${inArena.peer_id}`);
  if (!logs.page.includes(`wss://localhost:${httpsPort}/ws`)) throw new Error('the web client did not join through wss://<page host>/ws');

  // The desktop pilot joins the same match and watches.
  const observer = start('observer', path.join(BUILD, 'tests/virivezir-web-observer'),
    [`--url=ws://127.0.0.1:${gamePort}`, `--token=${reg.data.access_token}`, '--seconds=150',
      `--screenshot=${path.join(OUT, 'desktop_sees_web_pilot.png')}`], { env });
  const observed = (event) => logs.observer.split('\n').filter((l) => l.startsWith('{'))
    .map((l) => JSON.parse(l)).filter((e) => e.event === event);
  await until('the desktop pilot in the match', () => observed('ready').length > 0 || observed('error').length > 0, 120000);
  if (observed('error').length) throw new Error(`desktop pilot: ${JSON.stringify(observed('error'))}`);

  // Launch from the dock (one key), then fly: thrust and turn.
  await page.mouse.click(640, 360);
  await page.keyboard.press('Space');
  await until('the web ship off its dock', async () => { const p = await probe(); return p.ship && !p.ship.docked; }, 30000);
  const before = (await probe()).ship;
  const away = (p) => Math.hypot(p.ship.x - before.x, p.ship.z - before.z);
  await page.keyboard.down('KeyW');
  await page.keyboard.down('KeyD');
  await page.waitForTimeout(800);
  await page.keyboard.up('KeyD');
  // Software GL may run only a few frames a second: wait for the distance, not a time.
  const flown = away(await until('the web ship flying', async () => { const p = await probe(); return away(p) >= 40 ? p : null; }, 90000));
  log(`the web ship flew ${flown.toFixed(1)} units`);
  await shot('web_arena.png');

  const moved = await until('the desktop pilot seeing the web ship move', () => observed('moved')[0], 60000);
  if (moved.peer_id !== inArena.peer_id) throw new Error(`the desktop pilot saw peer ${moved.peer_id} move, not ${inArena.peer_id}`);
  log(`the desktop pilot saw the web pilot move ${moved.distance.toFixed(1)} units`);

  // Frame time in the browser on the arena, while the desktop client measures its own.
  await page.keyboard.up('KeyW');
  await page.waitForTimeout(3000);
  const web = await probe();
  const done = await until('the desktop pilot finishing', () => observed('done')[0], 120000);
  await until('the desktop pilot exiting', () => observer.exitCode !== null, 20000);
  if (observer.exitCode !== 0) throw new Error(`desktop pilot exited with ${observer.exitCode}`);

  const figures = {
    download_bytes: downloaded,
    web_frame_ms: web.frame_ms,
    web_frame_interval_ms: web.frame_interval_ms,
    desktop_frame_ms: done.frame_ms,
  };
  fs.writeFileSync(path.join(OUT, 'figures.json'), JSON.stringify(figures, null, 2));
  log('figures', JSON.stringify(figures));
  await browser.close();
  fs.writeFileSync(path.join(OUT, 'page.log'), logs.page);
}

try {
  await main();
  log('PASS');
} catch (e) {
  failed = true;
  console.error('[web-test] FAIL:', e.message);
  if (currentPage) await currentPage.screenshot({ path: path.join(OUT, 'failure.png') }).catch(() => {});
  for (const [name, text] of Object.entries(logs)) console.error(`--- ${name} ---\n${text.slice(-4000)}`);
} finally {
  for (const c of children) if (c.exitCode === null) c.kill('SIGTERM');
  await new Promise((r) => setTimeout(r, 500));
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  if (runDir) fs.rmSync(runDir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
