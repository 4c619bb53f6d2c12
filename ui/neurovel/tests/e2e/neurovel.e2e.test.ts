// Neurovel's page in Chromium against the real program on an empty home: `neurovel --headless`
// unpacks, initialises and starts its own PostgreSQL and starts its real neurovel-server, with the
// real hub beside it (its link found in the hub's own file) and a stand-in Graphwick. The wizard
// to "Get Started", every view with a memory and a spec in it, a backup exported and restored,
// Claude Code's settings applied, the credentials rotated, both link blocks lit, and the memory
// browser's own window. Run as `nobody` in private namespaces (ui/testing/pgns.sh): PostgreSQL
// refuses root, and the servers bind fixed ports. A screenshot of each view is left for people.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { request } from 'node:https';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  bridgeWindow,
  callFromPage,
  expectDrawnInside,
  isolatedHome,
  removeHome,
  launchApp,
  openBrowser,
  type Browser,
  type RunningApp,
} from '@belmorix/testing';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../../..');
const screenshots = process.env.NEUROVEL_SCREENSHOTS ?? join(root, 'build/ui-neurovel-screenshots');

let home: string;
let env: Record<string, string>;
let hub: RunningApp | undefined;
let app: RunningApp;
let graphwick: ChildProcess | undefined;
let graphwickPort = 0;
const graphwickSeen: string[] = [];
let browser: Browser;
let page: Page;
let token: string;
// The page's uncaught errors.
const pageErrors: string[] = [];

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
const data = (...parts: string[]) => join(env.XDG_DATA_HOME, ...parts);
const tls = (name: string) => data('com.neurovel.app/tls', name);
const button = (name: string) => page.getByRole('button', { name, exact: true });
const nav = (name: string) => page.locator('nav.nav').getByRole('button', { name, exact: true });
const block = (title: string) => page.locator('.link-block', { has: page.locator('h3', { hasText: title }) });
const call = (command: string, args: Record<string, unknown> = {}) => callFromPage(page, token, command, args);

async function snap(target: Page, name: string) {
  mkdirSync(screenshots, { recursive: true });
  await target.screenshot({ path: join(screenshots, `neurovel-${name}.png`) });
}

// A call to the memory server as Claude Code's hook makes it, trusting the server's own certificate.
function capture(body: unknown): Promise<number> {
  return new Promise((done, fail) => {
    const req = request(
      {
        host: 'localhost',
        port: 8076,
        path: '/capture',
        method: 'POST',
        ca: readFileSync(tls('server.crt')),
        headers: {
          'Content-Type': 'application/json',
          Authorization: `Bearer ${readFileSync(tls('token'), 'utf8').trim()}`,
        },
      },
      (res) => {
        res.resume();
        res.on('end', () => done(res.statusCode ?? 0));
      },
    );
    req.on('error', fail);
    req.end(JSON.stringify(body));
  });
}

// The stand-in Graphwick on a certificate of its own, made here.
async function startGraphwick() {
  const cert = join(home, 'graphwick.crt');
  const key = join(home, 'graphwick.key');
  const made = spawnSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert,
  ]);
  if (made.status !== 0) throw new Error(`openssl: ${made.stderr}`);
  graphwick = spawn('/usr/bin/python3', [join(root, 'tests/fakes/graphwick.py'), cert, key], { stdio: ['ignore', 'pipe', 'inherit'] });
  createInterface({ input: graphwick.stdout! }).on('line', (line) => {
    const listening = /^listening (\d+)$/.exec(line);
    if (listening) graphwickPort = Number(listening[1]);
    else graphwickSeen.push(line);
  });
  for (let i = 0; i < 200 && graphwickPort === 0; ++i) await wait(50);
  if (graphwickPort === 0) throw new Error('the stand-in Graphwick did not listen');
  return cert;
}

let graphwickCert: string;

beforeAll(async () => {
  const exe = process.env.NEUROVEL;
  const pellmoor = process.env.PELLMOOR;
  if (!exe || !pellmoor) throw new Error('NEUROVEL and PELLMOOR must name the neurovel and pellmoor executables');
  ({ home, env } = isolatedHome());
  hub = await launchApp(pellmoor, [], env);
  const hubConfig = join(env.XDG_DATA_HOME, 'pellmoor/tls/client_config.json');
  for (let i = 0; i < 200 && !existsSync(hubConfig); ++i) await wait(50);
  graphwickCert = await startGraphwick();
  // The first launch unpacks and initialises PostgreSQL before it serves.
  app = await launchApp(exe, [], env, { timeoutMs: 60000 });
  const main = bridgeWindow(app);
  token = main.token;
  browser = await openBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.setViewportSize({ width: 480, height: 600 });
  await page.goto(main.url);
});

// The app's own pg_ctl on its cluster.
function pgCtl(...args: string[]) {
  const base = join(home, 'Neurovel');
  const installation = join(base, 'postgres_bin', 'postgres-x86_64-linux-gnu');
  return spawnSync(join(installation, 'bin', 'pg_ctl'), [...args, '-D', join(base, 'postgres_data')], {
    env: { ...process.env, LD_LIBRARY_PATH: join(installation, 'lib'), PGSHAREDIR: join(installation, 'share', 'postgresql') },
  });
}

afterAll(async () => {
  await browser?.close();
  await app?.close();
  await hub?.close();
  graphwick?.kill();
  // The app leaves PostgreSQL up on SIGTERM; its files go with the home.
  pgCtl('stop', '-m', 'fast');
  if (home) removeHome(home);
});

it('goes through the wizard to "Get Started" once the server answers', async () => {
  // Drawn once the app's page storage says the setup has not ended yet.
  await page.getByRole('heading', { name: 'Welcome to Neurovel' }).waitFor();
  await expect(page.getByRole('heading', { name: 'Welcome to Neurovel' }).isVisible()).resolves.toBe(true);
  // The configuration's own folder, once it is known; typed as the hint gives it.
  await expect.poll(() => page.locator('#data-dir').inputValue()).toBe(join(home, 'Neurovel'));
  await page.locator('#data-dir').fill('~/Neurovel');
  await snap(page, 'wizard');
  await button('Continue').click();
  await page.getByText('Neurovel is ready!').waitFor({ timeout: 30000 });
  await button('Get Started').click();
  // Kept by the app, not by the page's origin, which changes with the bridge's port at each launch.
  await expect.poll(async () => (await call('page_storage_get', { key: 'neurovel_setup_done' })).body).toBe('true');
  // "~/" expanded: the data directory is the home's Neurovel.
  const config = await call('get_config');
  expect(config.body).toEqual({ port: 8076, data_dir: join(home, 'Neurovel') });
});

it('shows the running server on the Status page, on the database it started', async () => {
  await page.getByRole('heading', { name: 'Server Status' }).waitFor();
  await expect.poll(() => page.locator('.stat', { hasText: 'Database:' }).textContent()).toBe('Database: postgres');
  await snap(page, 'status');
});

it('lists a captured memory on the Memories page', async () => {
  expect(
    await capture({ tool_name: 'Edit', tool_input: { file_path: '/w/e2e-mem/a.cpp', new_string: 'x' }, cwd: '/w/e2e-mem' }),
  ).toBe(200);
  await nav('Memories').click();
  await page.getByRole('heading', { name: 'Memories' }).waitFor();
  await expect.poll(() => page.locator('.memory-file').allTextContents()).toContain('/w/e2e-mem/a.cpp');
  await snap(page, 'memories');
});

it('shows a spec of the project on the Specs page', async () => {
  const made = await call('create_spec', { title: 'Retry uploads', description: 'Back off', project: 'e2e-mem', specType: 'feature' });
  expect(made.status).toBe(200);
  await nav('Specs').click();
  await page.getByPlaceholder('Enter project name...').fill('e2e-mem');
  await expect.poll(() => page.locator('.spec-row-title').allTextContents()).toEqual(['Retry uploads']);
  await snap(page, 'specs');
});

it('keeps a pending task\'s title in sight in the narrow window, and shows the server\'s failures as failures', async () => {
  const listed = await call('get_specs', { project: 'e2e-mem' });
  const specId = (listed.body as { specs: { hash_id: string }[] }).specs[0].hash_id;
  const title = 'Write the retry loop with its back-off and its limit';
  expect((await call('add_task', { specId, title, description: '', priority: 2, blocks: [] })).status).toBe(200);
  await page.locator('.spec-row').first().click();
  const shown = page.locator('.task-title', { hasText: title });
  await expect.poll(() => shown.isVisible()).toBe(true);
  // The panel scrolls in the short window: a person scrolls the task into sight.
  await shown.scrollIntoViewIfNeeded();
  const box = await expectDrawnInside(shown, page.locator('.specs-detail-panel'));
  expect(box.width).toBeGreaterThan(40);
  await snap(page, 'specs-task');

  // With its database gone, the server answers each request with an error body.
  expect(pgCtl('stop', '-m', 'fast', '-w').status).toBe(0);
  try {
    await button('New Spec').click();
    await page.getByPlaceholder('Spec title', { exact: true }).fill('Never made');
    await page.getByPlaceholder('Project name', { exact: true }).fill('e2e-mem');
    await button('Create Spec').click();
    const refused = page.getByRole('dialog').getByRole('alert');
    await expect.poll(() => refused.isVisible()).toBe(true);
    expect(await refused.textContent()).toMatch(/^The spec was not created: database unavailable/);
    expect(await page.getByPlaceholder('Spec title', { exact: true }).inputValue()).toBe('Never made');
    await snap(page, 'specs-refused');
    await button('Cancel').click();
    await page.locator('.spec-row').first().click();
    const detail = page.locator('.specs-detail-panel').getByRole('alert');
    await expect.poll(() => detail.isVisible()).toBe(true);
    expect(await detail.textContent()).toMatch(/^Could not load the spec: database unavailable/);
    expect(await page.locator('.spec-detail-title').isVisible()).toBe(true);
    expect(pageErrors).toEqual([]);
  } finally {
    expect(pgCtl('start', '-w', '-l', join(home, 'Neurovel', 'postgres_data', 'postgres.log')).status).toBe(0);
  }
  const specs = async () => ((await call('get_specs', { project: 'e2e-mem' })).body as { specs?: unknown[] }).specs?.length;
  await expect.poll(specs, { timeout: 15000 }).toBe(1);
});

it('exports a backup and restores it, with the memory still there', async () => {
  await nav('Settings').click();
  const backup = join(home, 'backups', 'e2e.sql');
  const exportPath = page.getByLabel('Export (Backup)', { exact: true });
  // The page offers a dated file once it has loaded it; typed before, the offer would land in the
  // field between Playwright's select-all and its typing, and the two run together.
  await expect.poll(() => exportPath.inputValue()).toMatch(/\/Neurovel\/backups\/neurovel-\d+\.sql$/);
  await exportPath.fill(backup);
  await button('Export').click();
  await page.getByText(`Backup saved to ${backup}`).waitFor({ timeout: 30000 });
  expect(readFileSync(backup, 'utf8')).toContain('/w/e2e-mem/a.cpp');
  await page.getByPlaceholder('/path/to/neurovel-backup.sql').fill(backup);
  await button('Restore').click();
  await button('Confirm Restore').click();
  await page.getByText('Database restored successfully. Sidecar is restarting.').waitFor({ timeout: 30000 });
  await expect
    .poll(async () => JSON.stringify((await call('get_memories', { project: 'e2e-mem' })).body), { timeout: 30000 })
    .toContain('/w/e2e-mem/a.cpp');
});

it('applies the hooks to Claude Code\'s settings', async () => {
  await button('Apply to Claude Code').click();
  const settings = join(home, '.claude', 'settings.json');
  await page.getByText('Applied. Backup saved. Restart Claude Code to pick up changes.').waitFor({ timeout: 15000 });
  expect(JSON.parse(readFileSync(settings, 'utf8'))).toHaveProperty('hooks');
});

it('rotates the credentials: a new token, which the next request carries', async () => {
  const before = readFileSync(tls('token'), 'utf8').trim();
  await button('Rotate Credentials').click();
  await button('Confirm Rotate').click();
  await page.getByText('Credentials rotated. Sidecar is restarting.').waitFor({ timeout: 30000 });
  const after = readFileSync(tls('token'), 'utf8').trim();
  expect(after).not.toBe(before);
  await expect.poll(() => page.locator('.value.mono').first().textContent(), { timeout: 15000 }).toBe(`${after.slice(0, 8)}${'•'.repeat(24)}`);
  await expect.poll(async () => (await call('get_health')).status, { timeout: 30000 }).toBe(200);
});

it('lights both link blocks: the hub found in its own file, Graphwick once saved', async () => {
  await expect.poll(() => block('Pellmoor').locator('.dot.green').count(), { timeout: 20000 }).toBe(1);
  const graphwickBlock = block('Graphwick Telemetry');
  await graphwickBlock.getByPlaceholder('https://192.168.1.50:4318').fill(`https://127.0.0.1:${graphwickPort}`);
  await graphwickBlock.getByPlaceholder('/path/to/graphwick-server.crt').fill(graphwickCert);
  await graphwickBlock.getByPlaceholder('Bearer token for Graphwick').fill('graph-token-1');
  await graphwickBlock.getByRole('button', { name: 'Save & Restart', exact: true }).click();
  await graphwickBlock.getByText('Saved. Sidecar is restarting.').waitFor({ timeout: 30000 });
  await expect.poll(() => graphwickBlock.locator('.dot.green').count(), { timeout: 20000 }).toBe(1);
  expect(graphwickSeen).toContain('GET /health -');
  await snap(page, 'settings');
});

it('reaches the hub by a host entered with a blank Cert Path, through the hub\'s own certificate its hint names', async () => {
  const pellmoorBlock = block('Pellmoor');
  const hint = pellmoorBlock.locator('#pellmoor-cert-path-hint');
  await expect.poll(() => hint.isVisible()).toBe(true);
  const hubFile = data('pellmoor/tls/client_config.json');
  const named = hubFile.startsWith(`${home}/`) ? `~${hubFile.slice(home.length)}` : hubFile;
  expect(await hint.textContent()).toBe(`Blank: the hub's own certificate from ${named}, which must then exist.`);
  await expectDrawnInside(hint, pellmoorBlock);

  await pellmoorBlock.getByPlaceholder('192.168.1.50').fill('127.0.0.1');
  await pellmoorBlock.getByRole('button', { name: 'Save & Restart', exact: true }).click();
  await pellmoorBlock.getByText('Saved. Sidecar is restarting.').waitFor({ timeout: 30000 });
  expect((await call('get_pellmoor_config')).body).toMatchObject({ host: '127.0.0.1', cert_path: null, auto_detected: false });
  // The record read back 3 s after the save, and its test, with the host stored.
  await expect.poll(() => pellmoorBlock.locator('.dot.green').count(), { timeout: 20000 }).toBe(1);
  expect(await pellmoorBlock.locator('.dot.green').isVisible()).toBe(true);
  expect(await call('check_pellmoor_health')).toEqual({ status: 200, body: true });
});

it('opens the memory browser in a window of its own, its page told its label', async () => {
  expect((await call('open_memory_browser')).status).toBe(200);
  let url = '';
  await expect
    .poll(() => {
      url = /^ui memories-browser (\S+)$/m.exec(app.output())?.[1] ?? '';
      return url;
    })
    .not.toBe('');
  const second = await browser.context.newPage();
  await second.setViewportSize({ width: 1100, height: 720 });
  await second.goto(url);
  await second.getByRole('heading', { name: 'Memory Browser' }).waitFor();
  await expect.poll(() => second.locator('.browser-count').textContent(), { timeout: 15000 }).toMatch(/^[1-9][\d,]* memories$/);
  await snap(second, 'memory-browser');
  await second.close();
  expect(pageErrors).toEqual([]);
});
