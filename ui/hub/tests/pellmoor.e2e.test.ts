// The hub started headless in a private network namespace, its page in Chromium: the page loads
// from the embedded interface, shows the version and the tabs, and what the page sends to the
// settings commands lands in settings.json.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchApp, openBrowser, type Browser, type RunningApp } from '@belmorix/testing';

let app: RunningApp;
let browser: Browser;
let page: Page;
let address: URL;
let token: string;

beforeAll(async () => {
  const exe = process.env.PELLMOOR;
  if (!exe) throw new Error('PELLMOOR must name the pellmoor executable');
  app = await launchApp(exe);
  const main = app.windows.find((w) => w.label === 'main');
  if (!main) throw new Error(`no main window in:\n${app.output()}`);
  address = new URL(main.url);
  token = new URLSearchParams(address.hash.slice(1)).get('token') ?? '';
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 680, height: 580 });
  await page.goto(main.url);
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
});

const settingsFile = () => join(app.home, '.local/share/pellmoor/settings.json');

// A command called from the page's own origin, as its bridge calls it: the token the hub printed
// for the window, on a same-origin request, and the answer's status and body as they came.
const call = (command: string, args: Record<string, unknown>) =>
  page.evaluate(
    async ({ command, args, token }) => {
      const response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify(args),
      });
      return { status: response.status, body: (await response.json()) as unknown };
    },
    { command, args, token },
  );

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
  await expect.poll(() => page.getByRole('tabpanel').textContent()).toBe('Metrics');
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
