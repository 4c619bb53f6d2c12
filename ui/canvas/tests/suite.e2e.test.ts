// The vault, knowledge, memory and dictation cards in Chromium against the canvas program with the
// real peers in its home: the memory and dictation cards summarise events posted to the real hub
// and empty when the hub's events are cleared; a vault made through lockmere's own bridge is unlocked, listed and locked
// from its card; the knowledge card searches and imports into the real thinkrel-server, reached
// as its client description says and never at port 8001; the chat panel lists the rooms of a
// Matrix stand-in with its token in a header; and the token lives in a real Secret Service
// across relaunches, never in the saved board.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bridgeWindow, launchApp, type RunningApp } from '@belmorix/testing';
import { Canvas, cardFrame as frame } from './e2e/canvasPage.ts';
import { hubCall, startHub, type Hub } from './e2e/pellmoor.ts';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const matrixScript = resolve(here, '../../../tests/fakes/matrix_homeserver.py');
const fixtures = join(here, 'fixtures');
const chatTokenService = 'com.tindleworks.tessaly.chat-token';
const matrixToken = 'syt_ZHJvdmVs_suite_token';
const knowledgePort = 8002;
const password = 'correct horse battery';

let canvas: Canvas;
let page: Page;
let vault: RunningApp | undefined;
let hub: Hub | undefined;
let knowledge: ChildProcess | undefined;
let matrix: { child: ChildProcess; api: number; element: number } | undefined;
const scratch = mkdtempSync(join(tmpdir(), 'suite-cards-'));
const knowledgeUrls: string[] = [];

const card = (id: string, type: string, x: number, y: number, width: number, height: number, extra = {}) => ({
  id,
  type,
  x,
  y,
  width,
  height,
  name: id,
  projectId: '',
  ...frame,
  ...extra,
});

// The Matrix stand-in, once it says its two ports.
function startMatrix(): Promise<{ child: ChildProcess; api: number; element: number }> {
  const child = spawn('/usr/bin/python3', [matrixScript, matrixToken], { stdio: ['ignore', 'pipe', 'inherit'], detached: true });
  return new Promise((done, fail) => {
    child.once('exit', (code) => fail(new Error(`the Matrix stand-in ended (${code})`)));
    const ports: Record<string, number> = {};
    createInterface({ input: child.stdout! }).on('line', (line) => {
      const [name, port] = line.split(' ');
      ports[name!] = Number(port);
      if (ports.api && ports.element) done({ child, api: ports.api, element: ports.element });
    });
  });
}

// thinkrel-server on its default port with an identity made here, and its client description.
async function startKnowledge(): Promise<string> {
  const exe = process.env.THINKREL_SERVER;
  if (!exe) throw new Error('THINKREL_SERVER must name the thinkrel-server executable');
  const [cert, key] = [join(scratch, 'server.crt'), join(scratch, 'server.key')];
  await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
    '-out', cert, '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1']);
  const token = 'a'.repeat(16) + 'b'.repeat(16);
  const home = join(scratch, 'kb-home');
  knowledge = spawn(exe, [], {
    stdio: ['ignore', 'inherit', 'inherit'],
    detached: true,
    env: { PATH: process.env.PATH, HOME: home, XDG_DATA_HOME: join(home, 'data'), TMPDIR: scratch, PORT: String(knowledgePort),
      TLS_CERT_FILE: cert, TLS_KEY_FILE: key, THINKREL_BEARER_TOKEN: token },
  });
  const pem = readFileSync(cert, 'utf8');
  return JSON.stringify({ app: 'Thinkrel', cert_pem: pem.replace(/\n/g, '\\n'), host: '127.0.0.1',
    ports: { api: knowledgePort }, schema_version: 1, token });
}

// A command on lockmere's own bridge, as its page calls it.
async function vaultCall(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const { url, token } = bridgeWindow(vault!);
  const answer = await fetch(new URL(`/ipc/${command}`, url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify(args),
  });
  const body = (await answer.json()) as unknown;
  expect(answer.status, `${command}: ${JSON.stringify(body)}`).toBe(200);
  return body;
}

beforeAll(async () => {
  matrix = await startMatrix();
  const description = await startKnowledge();
  canvas = await Canvas.open({
    shell: '/bin/sh',
    files: { '.local/share/com.thinkrel.app/tls/client_config.json': description },
    board: {
      version: 1,
      cards: [
        card('l1', 'agent-lockmere', 0, 0, 220, 360),
        card('t1', 'agent-thinkrel', 240, 0, 320, 460),
        card('m1', 'agent-murmelle', 580, 0, 520, 460, { matrixHost: '127.0.0.1', matrixApiPort: matrix.api, matrixElementPort: matrix.element }),
        card('n1', 'gwk-neurovel', 0, 480, 200, 320),
      ],
      wires: [],
      canvasView: { panX: 20, panY: 60, scale: 1 },
      projects: [],
      focusedId: 'l1',
    },
  });
  page = canvas.page;
  page.on('request', (r) => knowledgeUrls.push(r.url()));
  // The vault in the same home, made through its own bridge with one secret, then locked.
  const lockmere = process.env.LOCKMERE;
  if (!lockmere) throw new Error('LOCKMERE must name the lockmere executable');
  vault = await launchApp(lockmere, [], canvas.env);
  await vaultCall('unlock_vault', { password });
  await vaultCall('add_secret', { name: 'github', kind: 'ApiKey', fields: { token: 'ghp_1', user: 'me' }, tags: [], aiAccessible: true, notes: '' });
  await vaultCall('lock_vault');
  await page.goto(canvas.address);
}, 60_000);

afterAll(async () => {
  for (const child of [knowledge, matrix?.child]) if (child?.pid) process.kill(-child.pid, 'SIGKILL');
  await vault?.close();
  await hub?.app.close();
  await canvas?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const inCard = (id: string) => page.locator(`[data-card-id="${id}"] .card-front`);

it('unlocks the vault from its card, lists its secret and its fields, and locks it again', async () => {
  const l1 = inCard('l1');
  await expect.poll(() => l1.getByText('vault locked').count()).toBe(1);
  await l1.getByPlaceholder('master password').fill('wrong password');
  await l1.getByRole('button', { name: 'unlock' }).click();
  await expect.poll(() => l1.locator('.vault-error').count()).toBe(1);
  expect(await l1.locator('.vault-error').textContent()).not.toMatch(/Error: /);
  await l1.getByPlaceholder('master password').fill(password);
  await l1.getByPlaceholder('master password').press('Enter');
  await expect.poll(() => l1.locator('.vault-name').allTextContents()).toEqual(['github']);
  expect(await l1.locator('.vault-badge').textContent()).toBe('key');
  await l1.locator('.vault-secret').click();
  await expect.poll(async () => (await l1.locator('.vault-fields button').allTextContents()).sort()).toEqual(['token', 'user']);
  await page.locator('[data-card-id="l1"] .vault-lock').click();
  await expect.poll(() => l1.getByText('vault locked').count()).toBe(1);
  expect(await vaultCall('vault_status')).toBe(true);
});

it('reaches the knowledge server through the back end: imports a file, searches it and browses the listing', async () => {
  const t1 = inCard('t1');
  // The first health check may have come before the server was up; the next is 8 s later at most.
  await expect.poll(() => t1.locator('.kb-total').count(), { timeout: 15_000 }).toBe(1);
  const note = join(scratch, 'quince.md');
  writeFileSync(note, '# Quince\nThe quince is a pome.\n');
  await t1.getByPlaceholder('path or git url…').fill(`  ${note}`);
  await t1.getByRole('button', { name: 'import' }).click();
  await expect.poll(() => t1.locator('.kb-total').textContent()).toBe('1');
  expect(await t1.getByPlaceholder('path or git url…').inputValue()).toBe('');

  await t1.getByPlaceholder('path or git url…').fill('https://127.0.0.1:1/nothing.git');
  await t1.getByRole('button', { name: 'import' }).click();
  await expect.poll(() => t1.locator('.kb-import-error').textContent()).toBe('Import failed');

  await t1.getByPlaceholder('search knowledge…').fill('pome');
  await t1.getByPlaceholder('search knowledge…').press('Enter');
  await expect.poll(() => t1.locator('.kb-title').allTextContents()).toEqual(['Quince']);
  await t1.getByRole('button', { name: 'browse' }).click();
  await expect.poll(() => t1.locator('.kb-entry').count()).toBe(1);
  expect(knowledgeUrls.filter((u) => u.includes(':8001') || u.includes(`:${knowledgePort}`))).toEqual([]);
});

it('lists the homeserver’s drovel rooms with the token in a header and points the frame at a chosen room', async () => {
  await fetch(`http://127.0.0.1:${matrix!.api}/_fake/batches`, {
    method: 'PUT',
    body: JSON.stringify([
      { join: { '!ops:hs': { state: { events: [{ type: 'm.room.name', content: { name: 'drovel ops' } }] }, timeline: { events: [{ content: { body: 'deployed' }, origin_server_ts: 10 }] } },
        '!misc:hs': { state: { events: [{ type: 'm.room.name', content: { name: 'lunch' } }] } } } },
      { join: { '!goal-9:hs': { timeline: { events: [{ content: { body: 'goal met' }, origin_server_ts: 20 }] }, unread_notifications: { notification_count: 2 } } } },
    ]),
  });
  const m1 = page.locator('[data-card-id="m1"]');
  await m1.getByRole('button', { name: 'Flip card' }).click();
  await m1.locator('.card-back input[type=password]').fill(matrixToken);
  await m1.locator('.card-back').getByRole('button', { name: 'test connection' }).click();
  await expect.poll(() => m1.locator('.card-back').getByRole('button', { name: 'connected' }).count()).toBe(1);
  await m1.locator('.card-back').getByRole('button', { name: 'Flip card' }).click();
  await inCard('m1').getByRole('button', { name: 'DROVEL CHAT' }).click();
  await expect.poll(() => inCard('m1').locator('.chat-name').allTextContents()).toEqual(['#goal-9', '#drovel ops']);
  await inCard('m1').locator('[data-room="!ops:hs"]').click();
  const frameSrc = () => inCard('m1').locator('iframe').getAttribute('src');
  await expect.poll(frameSrc).toBe(`http://127.0.0.1:${matrix!.element}/#/room/!ops:hs`);
  await expect.poll(() => page.frameLocator('[data-card-id="m1"] iframe').locator('#room').textContent()).toBe('#/room/!ops:hs');

  const requests = (await (await fetch(`http://127.0.0.1:${matrix!.api}/_fake/requests`)).json()) as { path: string; query: Record<string, string>; authorization: string | null }[];
  const syncs = requests.filter((r) => r.path === '/_matrix/client/v3/sync');
  expect(syncs[0]).toMatchObject({ authorization: `Bearer ${matrixToken}`, query: { timeout: '0' } });
  expect(syncs[0]!.query).not.toHaveProperty('since');
  expect(syncs[1]!.query.since).toBe('b1');
  for (const s of syncs) expect(s.query).not.toHaveProperty('access_token');
});

it('summarises the memory and dictation applications from the hub’s events, and empties with them', async () => {
  hub = await startHub(canvas);
  await canvas.invoke('hub_reimport', {});
  const post = async (event: Record<string, unknown>) => {
    const answer = await hubCall(hub!.link, 'POST', '/events', { session_id: 's1', timestamp: Date.now(), payload: {}, ...event });
    expect(answer.status, JSON.stringify(answer.body)).toBe(200);
  };
  await post({ source_app: 'Neurovel', hook_event_type: 'memory_stored' });
  await post({ source_app: 'Neurovel', hook_event_type: 'memory_search' });
  await post({
    source_app: 'Neurovel',
    hook_event_type: 'otlp.span',
    payload: { span_name: 'neurovel.metrics.heartbeat', 'memory.total_chunks': 42, 'memory.total_sessions': 3, 'ollama.status': 'ok',
      'ollama.model': 'llama3:8b', 'db.backend': 'postgres', 'db.size_mb': 2.25 },
  });
  await post({
    source_app: 'murmelle-dev',
    hook_event_type: 'otlp.span',
    payload: { span_name: 'murmelle.dictation.complete', word_count: 12, duration_ms: 1500, dictation_mode: 'voiceChat', speech_provider: 'local' },
  });

  const n1 = inCard('n1');
  const memoryRow = (label: string) => n1.locator(`[data-row="${label}"]`).evaluate((r) => [...r.children].slice(1).map((c) => c.textContent));
  await expect.poll(() => memoryRow('Memories'), { timeout: 8000 }).toEqual(['42', '3 sessions']);
  expect(await memoryRow('Reads')).toEqual(['1']);
  expect(await memoryRow('Writes')).toEqual(['1']);
  expect(await memoryRow('Ollama')).toEqual(['llama3', 'online']);
  expect(await memoryRow('Status')).toEqual(['online', 'postgres']);
  expect(await memoryRow('DB Size')).toEqual(['2.3 MB']);
  await expect.poll(() => page.locator('[data-card-id="n1"] .suite-dot').getAttribute('title')).toBe('Online');

  const m1 = inCard('m1');
  await m1.getByRole('button', { name: 'MURMELLE' }).click();
  await expect.poll(() => m1.locator('.dictation-status').textContent(), { timeout: 8000 }).toBe('●active');
  expect(await m1.locator('[data-row="dictations"]').textContent()).toBe('dictations1');
  expect(await m1.locator('[data-row="words"]').textContent()).toBe('words12');
  expect(await m1.locator('[data-row="avg duration"]').textContent()).toBe('avg duration1.5s');
  expect(await m1.getByText('voice', { exact: true }).count()).toBe(1);

  expect((await hubCall(hub.link, 'DELETE', '/events')).status).toBe(200);
  await expect.poll(() => n1.locator('.suite-empty').textContent(), { timeout: 8000 }).toBe('no neurovel data (0)');
  await expect.poll(() => m1.locator('[data-row="dictations"]').textContent(), { timeout: 8000 }).toBe('dictations—');
});

it('keeps the chat token in the Secret Service across relaunches, deletes it when emptied, and never saves it', async () => {
  const bus = join(canvas.home, 'bus');
  const keyring = { exe: join(fixtures, 'keyring-session.sh'), env: { KEYRING_PROGRAM: canvas.exe, KEYRING_BUS_FILE: bus } };
  const lookup = () =>
    run('secret-tool', ['lookup', 'service', chatTokenService, 'account', 'm1'], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: readFileSync(bus, 'utf8') },
    }).then((r) => r.stdout, () => null);
  const tokenField = () => page.locator('[data-card-id="m1"] .card-back input[type=password]');

  await canvas.relaunch(keyring);
  await page.goto(canvas.address);
  await page.locator('[data-card-id="m1"]').getByRole('button', { name: 'Flip card' }).click();
  await tokenField().fill('syt_typed_token');
  await expect.poll(lookup).toBe('syt_typed_token');
  // The next launch opens the card on its back, where the field is.
  await expect.poll(() => canvas.saved().cards.find((c) => c.id === 'm1')?.flipped).toBe(true);

  await canvas.relaunch(keyring);
  await page.goto(canvas.address);
  await expect.poll(() => tokenField().inputValue()).toBe('syt_typed_token');
  await tokenField().fill('');
  await expect.poll(lookup).toBe(null);
  await expect.poll(() => canvas.savedText()).toContain('"m1"');
  expect(canvas.savedText()).not.toContain('syt_');
});
