// The demo application started headless, its page in Chromium: the whole bridge path, and what a
// page of another origin cannot do with it.
import { request as httpRequest, createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchApp, type RunningApp } from '../src/app.ts';
import { openBrowser, type Browser } from '../src/browser.ts';

const refusal = 'Command plugin:window|set_size not allowed by ACL';

let app: RunningApp;
let browser: Browser;
let page: Page;
let bridge: URL;
let token: string;

beforeAll(async () => {
  const exe = process.env.SHELL_DEMO;
  if (!exe) throw new Error('SHELL_DEMO must name the shell_demo executable');
  app = await launchApp(exe);
  const main = app.windows.find((w) => w.label === 'main');
  if (!main) throw new Error(`no main window in:\n${app.output()}`);
  bridge = new URL(main.url);
  token = new URLSearchParams(bridge.hash.slice(1)).get('token') ?? '';
  browser = await openBrowser();
  page = await browser.context.newPage();
  await page.goto(main.url);
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
});

const text = (testId: string) => () => page.getByTestId(testId).textContent();
const ticks = () => page.getByTestId('ticks').locator('li').allTextContents();

it('loads the page, shows the version and takes the token out of the address', async () => {
  await expect.poll(text('version')).toBe('0.1.0');
  expect(page.url()).toBe(`${bridge.origin}${bridge.pathname}`);
});

it('echoes the typed text through the application', async () => {
  await page.getByLabel('Text').fill('round trip ✓');
  await page.getByText('Echo').click();
  await expect.poll(text('echo')).toBe('round trip ✓');
});

it('receives the tick events the application emits', async () => {
  const tick = page.getByText('Tick');
  await expect.poll(() => tick.isEnabled()).toBe(true);
  const before = (await ticks()).length;
  await tick.click();
  await tick.click();
  await expect.poll(ticks).toHaveLength(before + 2);
  const [first, second] = (await ticks()).slice(before).map((t) => (JSON.parse(t) as { n: number }).n);
  expect(second).toBe(first + 1);
});

it('shows the refusal of an operation the window is not granted', async () => {
  await page.getByText('Resize').click();
  await expect.poll(text('resize')).toBe(refusal);
});

function serve(html: string): Promise<Server> {
  const server = createServer((_req, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end(html));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

it('refuses a page of another origin, even one that holds the token', async () => {
  const other = await serve('<!doctype html><title>other</title>');
  const foreign = await browser.context.newPage();
  try {
    await foreign.goto(`http://127.0.0.1:${(other.address() as AddressInfo).port}/`);
    const before = (await ticks()).length;
    const outcome = await foreign.evaluate(
      async ({ origin, token }) => {
        const tick = `${origin}/ipc/tick`;
        // A request a page may send without asking first: its answer is hidden from the page,
        // but the command must not run either.
        await fetch(tick, { method: 'POST', mode: 'no-cors', body: '{}' }).catch(() => {});
        const full = await fetch(tick, {
          method: 'POST',
          headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
          body: '{}',
        }).then(
          (r) => `answered ${r.status}`,
          () => 'blocked',
        );
        const events = await new Promise<string>((resolve) => {
          const socket = new WebSocket(`${origin.replace('http', 'ws')}/events`);
          socket.onopen = () => socket.send(JSON.stringify({ token }));
          socket.onmessage = (m) => resolve(`message ${String(m.data)}`);
          socket.onclose = () => resolve('closed');
        });
        return { full, events };
      },
      { origin: bridge.origin, token },
    );
    expect(outcome).toEqual({ full: 'blocked', events: 'closed' });
    await page.waitForTimeout(300);
    expect(await ticks()).toHaveLength(before);
  } finally {
    await foreign.close();
    other.close();
  }
});

// What the browser hides from the foreign page above, seen directly: the server's own refusal.
it.each([
  { name: 'a foreign origin', headers: { Origin: 'http://127.0.0.1:1' }, error: 'foreign origin' },
  { name: 'a null origin', headers: { Origin: 'null' }, error: 'foreign origin' },
  { name: 'a foreign host name, as after DNS rebinding', headers: { Host: 'attacker.example' }, error: 'foreign host' },
])('answers 403 to a command call with $name', async ({ headers, error }) => {
  const answer = await new Promise<{ status: number; body: string }>((resolve, reject) => {
    const req = httpRequest(
      new URL('/ipc/tick', bridge.origin),
      {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...headers },
      },
      (res) => {
        let body = '';
        res.on('data', (chunk: Buffer) => (body += chunk.toString()));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, body }));
      },
    );
    req.on('error', reject);
    req.end('{}');
  });
  expect(answer.status).toBe(403);
  expect(JSON.parse(answer.body)).toEqual({ error });
});
