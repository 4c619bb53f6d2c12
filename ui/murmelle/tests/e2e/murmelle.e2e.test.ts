// Murmelle's two pages in Chromium against the real program (`murmelle --headless`, named by
// MURMELLE) on an empty home, in a D-Bus session of its own with gnome-keyring (the canvas's
// keyring fixture): the settings window's tabs on the back end's own record, keys, history,
// models (downloaded from a local model server that holds its answer half-way) and permissions,
// and the recording indicator following events sent through the application's event relay.
// A screenshot of each window's view is left for people.
import { mkdirSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  bridgeWindow,
  callFromPage,
  expectDrawnInside,
  launchApp,
  openBrowser,
  type Browser,
  type RunningApp,
} from '@belmorix/testing';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../../..');
const exe = process.env.MURMELLE ?? join(root, 'build/bin/murmelle');
const keyringSession = join(root, 'ui/canvas/tests/fixtures/keyring-session.sh');
const busFile = join(tmpdir(), `murmelle-e2e-bus-${process.pid}`);
const screenshots = process.env.MURMELLE_SCREENSHOTS ?? join(root, 'build/ui-murmelle-screenshots');

let app: RunningApp;
let modelHost: Server;
// Each model file is 4000 bytes; the host sends half, then the rest once `release` is called.
const modelBytes = 4000;
let release = () => {};
const modelRequests: string[] = [];
let browser: Browser;
let settings: Page;
let overlay: Page;
let token: string;
// The pages' uncaught errors and what they wrote to the console.
const pageErrors: string[] = [];
const consoleLines: string[] = [];

const call = async (command: string, args: Record<string, unknown> = {}) => {
  const answer = await callFromPage(settings, token, command, args);
  expect(answer.status, `${command}: ${JSON.stringify(answer.body)}`).toBe(200);
  return answer.body as Record<string, unknown>;
};
const texts = (within: Page | Locator, selector: string) => within.locator(selector).allTextContents();
const tab = (name: string) => settings.locator('nav.sidebar').getByRole('button', { name, exact: true }).click();
const row = (page: Page, label: string) => page.locator('.row', { has: page.locator('.row-name', { hasText: label }) });

async function open(label: string, size: { width: number; height: number }) {
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => consoleLines.push(`${label}: ${m.text()}`));
  await page.setViewportSize(size);
  await page.goto(bridgeWindow(app, label).url);
  return page;
}

async function snap(page: Page, name: string) {
  mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: join(screenshots, `murmelle-${name}.png`) });
}

function serveModels(): Promise<string> {
  modelHost = createServer((req, res) => {
    modelRequests.push(req.url ?? '');
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': modelBytes });
    res.write(Buffer.alloc(modelBytes / 2, 1));
    release = () => res.end(Buffer.alloc(modelBytes / 2, 2));
  });
  return new Promise((done) =>
    modelHost.listen(0, '127.0.0.1', () => done(`http://127.0.0.1:${(modelHost.address() as AddressInfo).port}`)),
  );
}

beforeAll(async () => {
  const models = await serveModels();
  const keyring = { KEYRING_PROGRAM: exe, KEYRING_BUS_FILE: busFile };
  app = await launchApp(keyringSession, [], { ...keyring, MURMELLE_MODELS_URL: models }, { windows: 2 });
  browser = await openBrowser();
  settings = await open('settings', { width: 680, height: 540 });
  overlay = await open('overlay', { width: 340, height: 110 });
  token = bridgeWindow(app, 'settings').token;
});

afterAll(async () => {
  await browser?.close();
  await app?.close();
  release();
  modelHost?.close();
  rmSync(busFile, { force: true });
});

it('edits the back end record from the General, Hotkey and Claude tabs', async () => {
  await expect.poll(() => settings.getByLabel('Mode').inputValue()).toBe('inject');
  await snap(settings, 'settings-general');
  await settings.getByRole('switch', { name: 'Play Sounds' }).click();
  await settings.getByLabel('Mode').selectOption('voiceChat');
  await expect.poll(async () => (await call('get_settings')).playSounds).toBe(false);
  await expect.poll(async () => (await call('get_settings')).dictationMode).toBe('voiceChat');

  await tab('Hotkey');
  await settings.getByLabel('Mode').selectOption('smart');
  await settings.getByLabel('Hold Threshold').fill('350');
  await settings.getByRole('button', { name: 'Change' }).click();
  await settings.keyboard.press('F8');
  await expect.poll(() => texts(settings, '.key-cap')).toEqual(['F8']);
  await expect
    .poll(async () => {
      const { hotkeyMode, hotkeyKey, hotkeyIsMouseButton, hotkeyHoldThresholdMs } = await call('get_settings');
      return { hotkeyMode, hotkeyKey, hotkeyIsMouseButton, hotkeyHoldThresholdMs };
    })
    .toEqual({ hotkeyMode: 'smart', hotkeyKey: 'F8', hotkeyIsMouseButton: false, hotkeyHoldThresholdMs: 350 });

  await tab('Claude');
  await settings.getByLabel('Working Directory').pressSequentially('/tmp');
  await expect.poll(async () => (await call('get_settings')).claudeWorkingDirectory).toBe('/tmp');
  expect((await call('get_settings')).playSounds).toBe(false);
});

it('offers the back end providers, the local one chosen', async () => {
  await tab('General');
  await expect.poll(() => settings.getByLabel('Provider').inputValue(), { message: consoleLines.join('\n') }).toBe('whisper-local');
  expect(await texts(settings, '.badge-offline')).toEqual(['Offline']);
});

it('lists the back end models with the active one framed', async () => {
  await tab('Models');
  const models = (await call('list_whisper_models')) as unknown as { displayName: string }[];
  await expect.poll(() => texts(settings, '.model .row-name')).toHaveLength(models.length);
  expect(await texts(settings, '.model.active .badge-active')).toEqual(['Active']);
});

it('downloads a model with its progress, uses it and deletes it', async () => {
  await tab('Models');
  const model = settings.locator('[data-model="tiny.en"]');
  await model.getByRole('button', { name: 'Download' }).click();
  await expect.poll(() => texts(model, '.progress-text')).toEqual(['50%']);
  expect(await model.getByRole('button', { name: 'Downloading...' }).isDisabled()).toBe(true);
  expect(modelRequests).toEqual(['/ggml-tiny.en.bin']);
  await snap(settings, 'settings-models');
  release();
  await expect.poll(() => texts(model, '.row-description')).toEqual(['75 MB · Downloaded']);
  expect(await texts(model, '.progress')).toEqual([]);

  await model.getByRole('button', { name: 'Use' }).click();
  await expect.poll(async () => (await call('get_settings')).whisperModel).toBe('tiny.en');
  await expect.poll(() => texts(settings, '.model.active .row-name')).toEqual(['Tiny EnglishActive']);
  await model.getByRole('button', { name: 'Delete' }).click();
  await expect.poll(() => texts(model, '.row-control button')).toEqual(['Download']);
  expect(await texts(settings, '.model.active .row-name')).toEqual(['Tiny EnglishActive']);
});

it('stores a key in the keyring and removes it again, never showing it', async () => {
  await tab('API Keys');
  await expect.poll(() => texts(settings, '.row-name')).toEqual(['OpenAI', 'Groq', 'Deepgram', 'ElevenLabs', 'Anthropic']);
  const groq = row(settings, 'Groq');
  expect(await texts(groq, '.row-control > *')).toEqual(['○ Not set', 'Set Key']);
  await groq.getByRole('button', { name: 'Set Key' }).click();
  await settings.getByPlaceholder('Paste API key...').fill('  gsk_e2e_secret  ');
  await settings.keyboard.press('Enter');
  await expect.poll(() => texts(groq, '.row-control > *')).toEqual(['● Set', 'Update', 'Remove']);
  expect(await call('get_api_key', { service: 'groq' })).toBe('gsk_e2e_secret');
  expect(await settings.content()).not.toContain('gsk_e2e_secret');

  await tab('History');
  await tab('API Keys');
  await expect.poll(() => texts(row(settings, 'Groq'), '.key-status')).toEqual(['● Set']);
  await row(settings, 'Groq').getByRole('button', { name: 'Remove' }).click();
  await expect.poll(() => texts(row(settings, 'Groq'), '.key-status')).toEqual(['○ Not set']);
  expect(await call('has_api_key', { service: 'groq' })).toBe(false);
});

it('shows the empty history and the version', async () => {

  await tab('History');
  await expect.poll(() => texts(settings, '.empty')).toEqual(['No history yet. Start dictating to see your transcriptions here.']);

  await tab('About');
  // get_platform's answer as it comes, drawn inside the tab.
  const version = settings.locator('.about-version');
  await expect.poll(() => texts(settings, '.about-version')).toEqual(['Version 1.0.0 · linux']);
  await expectDrawnInside(version, settings.locator('.tab'));
  await snap(settings, 'settings-about');
});

it('shows the permissions the back end probes', async () => {
  await tab('History');
  await tab('About');
  await expect.poll(() => texts(row(settings, 'Microphone'), '.row-control'), { message: consoleLines.join('\n') }).toEqual(['✓ Granted']);
  expect(await row(settings, 'Accessibility (Text Injection)').count()).toBe(1);
});

it('follows the events the application relays, in the overlay and on navigate-to', async () => {
  await expect.poll(() => overlay.locator('.indicator').getAttribute('class')).toBe('indicator indicator-idle');
  await snap(overlay, 'overlay-idle');
  const emit = (event: string, payload: unknown) =>
    callFromPage(overlay, bridgeWindow(app, 'overlay').token, 'plugin:event|emit', { event, payload });
  await emit('recording-started', null);
  await emit('audio-level', 0.5);
  await expect.poll(() => overlay.locator('.indicator').getAttribute('class')).toBe('indicator indicator-recording');
  await expect
    .poll(() => overlay.locator('.level-bar').evaluateAll((bars) => bars.map((b) => getComputedStyle(b).height)))
    .toEqual(['32px', '32px', '21px', '10px', '10px']);
  await snap(overlay, 'overlay-recording');
  await emit('navigate-to', 'history');
  await expect.poll(() => texts(settings, '.tab-button.active')).toEqual(['History']);
  expect(pageErrors).toEqual([]);
});
