// The hub started headless in a private network namespace, its page in Chromium: the page loads
// from the embedded interface, shows the version and the tabs, what the page sends to the
// settings commands lands in settings.json, and what reaches the hub's own routes (events, OTLP
// metrics, a worker's heartbeat, a task made in the page) shows in every view.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request } from 'node:https';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bridgeWindow, callFromPage, launchApp, openBrowser, type Browser, type RunningApp } from '@belmorix/testing';

let app: RunningApp;
let tools: string;
let browser: Browser;
let page: Page;
let address: URL;
let token: string;

beforeAll(async () => {
  const exe = process.env.PELLMOOR;
  if (!exe) throw new Error('PELLMOOR must name the pellmoor executable');
  // A stand-in for an agent tool on the hub's PATH, so the Connections view has one to switch.
  tools = mkdtempSync(join(tmpdir(), 'hub-tools-'));
  writeFileSync(join(tools, 'gemini'), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  app = await launchApp(exe, [], { PATH: `${tools}:${process.env.PATH ?? ''}` });
  const main = bridgeWindow(app);
  address = new URL(main.url);
  token = main.token;
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 680, height: 580 });
  await page.goto(main.url);
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
  if (tools) rmSync(tools, { recursive: true, force: true });
});

const settingsFile = () => join(app.home, '.local/share/pellmoor/settings.json');

// A command called from the page's own origin with the token the hub printed for the window.
const call = (command: string, args: Record<string, unknown>) => callFromPage(page, token, command, args);

it('loads the page with its title and the version, and takes the token out of the address', async () => {
  expect(await page.title()).toBe('Pellmoor');
  await expect.poll(() => page.locator('.version').textContent()).toBe('v1.0.13');
  expect(page.url()).toBe(`${address.origin}${address.pathname}`);
  expect(await page.getByRole('button', { name: 'Updates' }).isEnabled()).toBe(true);
});

it('switches tabs, showing only the chosen view', async () => {
  const endpoints = page.locator('.endpoint');
  expect(await page.locator('.endpoint-port').allTextContents()).toEqual(['4001', '4318', '4002']);
  expect(await page.locator('.endpoint-caption').allTextContents()).toEqual(['Events API', 'OTLP', 'Audit']);
  await page.getByRole('tab', { name: 'Metrics' }).click();
  await expect.poll(() => page.getByTestId('view-metrics').count()).toBe(1);
  expect(await endpoints.count()).toBe(0);
  expect(await page.getByRole('tab', { name: 'Metrics' }).getAttribute('aria-selected')).toBe('true');
  await page.getByRole('tab', { name: 'Status' }).click();
  await expect.poll(() => endpoints.count()).toBe(3);
});

it('stores the settings the page saves in settings.json and reads them back', async () => {
  const settings = { agent_ports: { Lockmere: 5104, Tessaly: 4000 }, advertised_host: 'hub.lan', retention_days: 7 };
  expect(await call('save_settings', { settings })).toEqual({ status: 200, body: null });
  expect(readFileSync(settingsFile(), 'utf8')).toBe(JSON.stringify(settings, null, 2));
  expect(await call('get_settings', {})).toEqual({ status: 200, body: settings });
});

it('shows the page a refused record unchanged and keeps the stored file', async () => {
  const before = readFileSync(settingsFile(), 'utf8');
  const answer = await call('save_settings', { settings: { agent_ports: { Lockmere: 70000 } } });
  expect(answer.status).toBe(400);
  expect((answer.body as { error: string }).error).toMatch(/^invalid args `settings` for command `save_settings`: .*70000/);
  expect(readFileSync(settingsFile(), 'utf8')).toBe(before);
});

it('answers the status and metrics pages with the shapes they read', async () => {
  const health = await call('get_health_status', {});
  expect(health.status).toBe(200);
  const rows = health.body as { name: string; status: string; detail: string }[];
  expect(rows).toHaveLength(7);
  for (const row of rows) {
    expect(Object.keys(row).sort()).toEqual(['detail', 'name', 'status']);
    expect(['healthy', 'idle', 'unhealthy', 'unknown']).toContain(row.status);
  }

  const modules = await call('get_module_stats', {});
  expect(modules.status).toBe(200);
  const lines = modules.body as Record<string, unknown>[];
  expect(lines.map((l) => l.name)).toEqual([
    'Lockmere', 'Thinkrel', 'Neurovel', 'Termvale', 'Murmelle', 'Claude Code', 'Tessaly', 'Drovemark',
  ]);
  for (const l of lines) {
    expect(Object.keys(l).sort()).toEqual(['detail', 'event_count', 'health', 'is_registered', 'last_rx_ms', 'name']);
    expect(typeof l.event_count).toBe('number');
    expect(typeof l.is_registered).toBe('boolean');
  }
  // The task board's line comes from the store the running hub made.
  expect(lines[7]).toMatchObject({ health: 'unhealthy', detail: '0/0 workers', event_count: 0, last_rx_ms: null });

  expect(await call('get_metric_buckets', { metricName: 'tokens', bucketMinutes: 60, limit: 24 })).toEqual({
    status: 200,
    body: [],
  });
  const refused = await call('get_metric_buckets', { metricName: 'tokens', bucketMinutes: 5.5, limit: 24 });
  expect(refused.status).toBe(400);
  expect((refused.body as { error: string }).error).toMatch(/^invalid args `bucketMinutes` for command `get_metric_buckets`: /);
});

// What the hub's own clients use: its certificate and its bearer token, from its data directory.
const tlsFile = (name: string) => join(app.home, '.local/share/pellmoor/tls', name);
const apiToken = () => readFileSync(tlsFile('token'), 'utf8').trim();

function post(port: number, path: string, body: unknown): Promise<number> {
  return new Promise((done, fail) => {
    const req = request(
      {
        host: '127.0.0.1',
        port,
        path,
        method: 'POST',
        ca: readFileSync(tlsFile('server.crt')),
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${apiToken()}` },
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

const here = dirname(fileURLToPath(import.meta.url));
const screenshots = process.env.HUB_SCREENSHOTS ?? resolve(here, '../../../build/ui-hub-screenshots');
const tab = (name: string) => page.getByRole('tab', { name }).click();
const shoot = async (view: string) => {
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: join(screenshots, `${view}.png`), fullPage: true });
};
const moduleRow = (name: string) => page.getByTestId('module-row').filter({ hasText: name });

it('shows events posted to the hub in the Status view\'s module rows', async () => {
  await tab('Status');
  await expect.poll(() => moduleRow('Lockmere').count()).toBe(1);
  expect(await moduleRow('Lockmere').locator('.count').textContent()).toBe('—');
  for (const n of [1, 2])
    expect(await post(4001, '/events', { source_app: 'Lockmere', session_id: 's-e2e', hook_event_type: `Probe${n}`, payload: {} })).toBe(200);
  await expect.poll(() => moduleRow('Lockmere').locator('.count').textContent(), { timeout: 12_000 }).toBe('2');
  expect(await moduleRow('Lockmere').locator('.lamp-green').getAttribute('data-state')).toBe('blink');
  expect(await moduleRow('Lockmere').locator('.when').textContent()).toMatch(/^(now|\d+s ago)$/);
  await shoot('status');
});

it('lists a worker that sent a heartbeat and a task made in the Drovel form', async () => {
  const heartbeat = { vm_id: 'vm-e2e-1', role: 'scout', host: '127.0.0.1', port: 9, status: 'idle', model: 'tiny' };
  expect(await post(4001, '/drovel/workers/heartbeat', heartbeat)).toBe(200);
  await tab('Drovel');
  await expect.poll(() => page.getByTestId('reach-pill').textContent()).toBe('Hub Connected');
  const card = page.getByTestId('worker-card');
  await expect.poll(() => card.count()).toBe(1);
  expect(await card.textContent()).toContain('vm-e2e-1');
  expect(await card.textContent()).toContain('127.0.0.1:9');
  await page.getByRole('button', { name: '+ New Task' }).click();
  await page.getByLabel('Title').fill('  Index the archive ');
  await page.getByLabel('Role').selectOption('guard');
  await page.getByRole('button', { name: 'Create' }).click();
  await expect.poll(() => page.getByRole('status').textContent()).toBe('Task created');
  const row = page.getByTestId('task-row').filter({ hasText: 'Index the archive' });
  await expect.poll(() => row.count()).toBe(1);
  expect(await row.locator('.status-badge').textContent()).toBe('CREATED');
  expect(await row.textContent()).toContain('⚔ Guard');
  const stored = (await call('get_drovel_tasks', {})).body as { title: string; role: string }[];
  expect(stored.map(({ title, role }) => ({ title, role }))).toContainEqual({ title: 'Index the archive', role: 'guard' });
  await shoot('drovel');

  // The Status view's swarm summary reads the same board.
  await tab('Status');
  await expect.poll(() => page.getByTestId('swarm-summary').textContent()).toBe('1/1 workers  · 1 active tasks');
});

it('charts OTLP metrics sent by the OpenTelemetry exporter', async () => {
  const otel = resolve(here, '../../../tests/otel/send.mjs');
  await promisify(execFile)(process.execPath, [otel, 'https://127.0.0.1:4318', 'json'], {
    env: { ...process.env, OTLP_TOKEN: apiToken(), NODE_EXTRA_CA_CERTS: tlsFile('server.crt') },
  });
  await tab('Metrics');
  const names = (await call('get_metric_names', {})).body as string[];
  expect(names).toContain('requests');
  await expect.poll(() => page.getByLabel('Metric').locator('option').allTextContents()).toEqual(names);
  await page.getByLabel('Metric').selectOption('requests');
  const figures = page.getByTestId('figure');
  await expect.poll(() => figures.allTextContents()).toEqual(['3Total', '3Avg/bucket', '3Peak', '1Points']);
  expect(await page.locator('rect.bar').count()).toBe(1);
  expect(await page.locator('rect.bar').getAttribute('data-share')).toBe('1.00');
  expect(await page.locator('rect.bar title').textContent()).toContain('Total: 3');
  await page.getByRole('button', { name: '24h' }).click();
  await expect.poll(() => page.getByRole('button', { name: '24h' }).getAttribute('aria-pressed')).toBe('true');
  expect(await figures.first().textContent()).toBe('3Total');
  await shoot('metrics');
});

it('saves the Network form\'s ports into settings.json, keeping the port it does not show', async () => {
  const settings = { agent_ports: { Lockmere: 5104, Thinkrel: 4500 }, advertised_host: 'hub.lan', retention_days: 7 };
  expect((await call('save_settings', { settings })).status).toBe(200);
  await tab('Network');
  await expect.poll(() => page.getByLabel('Lockmere').inputValue()).toBe('5104');
  await page.getByLabel('Neurovel').fill('4600');
  await page.getByLabel('Lockmere').fill('');
  await page.getByRole('button', { name: 'Save Ports' }).click();
  await expect.poll(() => page.getByRole('status').textContent()).toBe('Saved.');
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8'))).toEqual({
    ...settings,
    agent_ports: { Thinkrel: 4500, Neurovel: 4600 },
  });
  await page.getByLabel('Retain (days)').fill('30');
  await page.getByLabel('Retain (days)').press('Enter');
  await expect.poll(() => page.getByRole('status').textContent()).toBe('Retention set to 30 days.');
  expect(JSON.parse(readFileSync(settingsFile(), 'utf8')).retention_days).toBe(30);
  await shoot('network');
});

it('shows the tool cards and the hub\'s identity', async () => {
  await tab('Connections');
  await expect.poll(() => page.getByTestId('tool-card').count()).toBeGreaterThanOrEqual(4);
  const tools = await page.getByTestId('tool-card').locator('strong').allTextContents();
  expect(tools).toEqual(expect.arrayContaining(['Claude Code', 'Gemini CLI', 'Codex CLI', 'Goose']));
  await shoot('connections');
  const gemini = page.getByTestId('tool-card').filter({ hasText: 'Gemini CLI' });
  expect(await gemini.locator('.status-label').textContent()).toBe('Disabled');
  await gemini.getByRole('button', { name: 'Enable' }).click();
  await expect.poll(() => gemini.locator('.status-label').textContent()).toBe('Enabled');
  expect(await gemini.locator('.message-ok').count()).toBe(1);
  expect(JSON.parse(readFileSync(join(app.home, '.gemini/settings.json'), 'utf8')).telemetry.enabled).toBe(true);
  await gemini.getByRole('button', { name: 'Disable' }).click();
  await expect.poll(() => gemini.locator('.status-label').textContent()).toBe('Disabled');

  await tab('Security');
  const info = (await call('get_hub_info', {})).body as { bearer_token_preview: string; data_dir: string };
  await expect.poll(() => page.getByTestId('token-preview').textContent()).toBe(info.bearer_token_preview);
  expect(await page.getByTestId('view-security').textContent()).toContain(`${info.data_dir}/tls/server.crt`);
  expect(await page.getByTestId('view-security').textContent()).not.toContain(readFileSync(tlsFile('audit_token'), 'utf8').trim());
  await shoot('security');
});

// Last, since it takes the hub's identity away from the tests above.
it('rotates the certificate, then removes the credentials once confirmed', async () => {
  await tab('Security');
  const before = readFileSync(tlsFile('server.crt'), 'utf8');
  await page.getByRole('button', { name: 'Rotate TLS Cert' }).click();
  await expect.poll(() => page.getByRole('status').first().textContent()).toMatch(/^TLS cert rotated/);
  expect(readFileSync(tlsFile('server.crt'), 'utf8')).not.toBe(before);

  await page.getByRole('button', { name: 'Rotate Credentials…' }).click();
  await page.getByRole('button', { name: 'Cancel' }).click();
  expect(existsSync(tlsFile('server.key'))).toBe(true);
  await page.getByRole('button', { name: 'Rotate Credentials…' }).click();
  await page.getByRole('button', { name: 'Confirm' }).click();
  await expect.poll(() => page.getByRole('status').nth(1).textContent()).toBe('Credentials removed — restart Pellmoor to regenerate.');
  expect(await page.getByRole('button', { name: 'Rotate Credentials…' }).count()).toBe(1);
  expect(['server.crt', 'server.key', 'audit_token'].map((f) => existsSync(tlsFile(f)))).toEqual([false, false, false]);
});
