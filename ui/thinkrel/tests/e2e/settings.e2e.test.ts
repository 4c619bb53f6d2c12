// The Settings tab of thinkrel started headless beside its real server and the real hub, in a
// private network namespace (fixed ports): the server's port saved and the server restarted on
// it, a restart and a rotation of its credentials, and the hub link auto-detected, lit by the hub's
// answers and by this application's events at the hub, re-imported, tested with the hub stopped
// and disconnected. A screenshot of the tab is left for people to look at.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { expectDrawnInside } from '@belmorix/testing';
import { startThinkrel, type Thinkrel } from './harness.ts';

let t: Thinkrel;

beforeAll(async () => {
  t = await startThinkrel();
  await t.page.getByRole('button', { name: 'Settings', exact: true }).click();
});

afterAll(async () => {
  await t?.close();
});

const page = () => t.page;
const dataFile = (...parts: string[]) => join(t.home, '.local/share', ...parts);
const button = (name: string) => page().getByRole('button', { name, exact: true });
const field = (name: string) => page().getByLabel(name, { exact: true });
const panel = (title: string) => page().locator('section', { has: page().locator('.panel-title', { hasText: title }) });
const status = () => page().locator('.server-status').textContent();
const serverNotice = () => panel('Server').locator('.notice').textContent();
const hubNotice = () => page().locator('.pellmoor-panel .notice').textContent();
const lamp = (label: string) => page().locator(`[data-lamp="${label}"]`).getAttribute('data-state');
const infoRows = () => page().locator('.modem-info-row').allTextContents();
const call = (command: string, args: Record<string, unknown> = {}) => t.call(command, args);

it('shows the running server with its credentials and the hub link found in the hub\'s file', async () => {
  await expect.poll(status).toMatch(/^Running — \d+ documents$/);
  const token = readFileSync(dataFile('com.thinkrel.app/tls/token'), 'utf8').trim();
  const values = await panel('Server').locator('.setting-value').allTextContents();
  expect(values).toEqual([
    `${token.slice(0, 8)}${'•'.repeat(24)}`,
    dataFile('com.thinkrel.app/tls/server.crt'),
    dataFile('com.thinkrel.app/tls/client_config.json'),
  ]);
  expect(await field('Port').inputValue()).toBe('8002');
  await expect.poll(infoRows).toEqual([
    'HOST127.0.0.1',
    'PORT4001AUTO',
    expect.stringMatching(/^TOKEN[0-9a-f]{8}•{24}$/),
  ]);
  expect(await lamp('PWR')).toBe('on');
  await expect.poll(() => lamp('LINK')).toBe('on');
  await expect.poll(() => lamp('RX'), { interval: 50 }).toBe('blink');
  expect(await button('Disconnect').count()).toBe(0);
});

it('lists the events the hub holds for Thinkrel, newest first, and lights TX for a fresh one', async () => {
  // A document uploaded through the application: its server reports it to the hub.
  const file = join(t.home, 'note.md');
  writeFileSync(file, '# Hub note\nfor the hub panel\n');
  await expect.poll(() => lamp('TX')).toBe('off');
  const upload = await call('upload_files', { paths: [file], project: null, scope: 'global', tags: null });
  expect(upload.status).toBe(200);
  // TX lights for 600 ms as the poll that brings the event shows it, once: looked for first, so a
  // slow look at the list does not use up the blink.
  await expect.poll(() => lamp('TX'), { interval: 50, timeout: 10000 }).toBe('blink');
  await expect.poll(() => page().locator('.modem-event-type').allTextContents()).toEqual(['DocumentUploaded']);
  const listed = await call('list_documents', { tag: null, project: null, docType: null, scope: null, limit: 200, offset: 0 });
  const [doc] = (listed.body as { documents: { id: string }[] }).documents;
  expect((await call('delete_document', { docId: doc.id })).status).toBe(200);
  await expect.poll(() => page().locator('.modem-event-type').allTextContents()).toEqual(['DocumentDeleted', 'DocumentUploaded']);
  expect(await page().locator('.modem-events-title').textContent()).toBe('RECENT TX');
  await expect.poll(() => page().locator('.modem-event-age').first().textContent()).toMatch(/^(just now|\d+s ago)$/);
  await t.snap('settings');
});

it('Save & Restart refuses a port out of range, then saves one and restarts the server on it', async () => {
  await field('Port').fill('1023');
  await button('Save & Restart').click();
  expect(await panel('Configuration').locator('.notice').textContent()).toBe('Error: Port must be 1024–65535');
  await field('Port').fill('8100');
  await field('Server Directory').fill(join(t.home, 'Source/Thinkrel'));
  await button('Save & Restart').click();
  await expect.poll(() => panel('Configuration').locator('.notice').textContent()).toBe('Saved — server is restarting.');
  const config = JSON.parse(readFileSync(dataFile('Thinkrel/config.json'), 'utf8'));
  expect(config).toMatchObject({ port: 8100, server_dir: join(t.home, 'Source/Thinkrel') });
  const client = JSON.parse(readFileSync(dataFile('com.thinkrel.app/tls/client_config.json'), 'utf8'));
  expect(client.ports.api).toBe(8100);
  await expect.poll(async () => (await call('get_health')).status, { timeout: 20000 }).toBe(200);
  expect(await field('Port').inputValue()).toBe('8100');
});

it('Restart Server restarts it and reads its health again 2.5 s later', async () => {
  await expect.poll(async () => (await call('get_health')).status, { timeout: 20000 }).toBe(200);
  // A document, which the status row counts only once it reads the health again.
  const file = join(t.home, 'kept.md');
  writeFileSync(file, '# Kept\n');
  expect((await call('upload_files', { paths: [file], project: null, scope: 'global', tags: null })).status).toBe(200);
  expect(await status()).not.toBe('Running — 1 documents');
  const clicked = Date.now();
  await button('Restart Server').click();
  await expect.poll(serverNotice).toBe('Server is restarting…');
  await expect.poll(status, { timeout: 20000 }).toBe('Running — 1 documents');
  expect(Date.now() - clicked).toBeGreaterThanOrEqual(2500);
});

it('Rotate Credentials asks first, then shows the new token', async () => {
  const before = readFileSync(dataFile('com.thinkrel.app/tls/token'), 'utf8').trim();
  await button('Rotate Credentials').click();
  await expect.poll(serverNotice).toBe('Credentials rotated — server is restarting.');
  expect(t.questions.at(-1)).toBe(
    'Rotate credentials? This generates a new TLS cert and Bearer token. The server will restart.',
  );
  const after = readFileSync(dataFile('com.thinkrel.app/tls/token'), 'utf8').trim();
  expect(after).not.toBe(before);
  await expect.poll(() => panel('Server').locator('.setting-value').first().textContent(), { timeout: 20000 }).toBe(
    `${after.slice(0, 8)}${'•'.repeat(24)}`,
  );
  await expect.poll(status, { timeout: 20000 }).toMatch(/^Running — /);
});

it('re-imports the hub\'s file into a stored link with its certificate', async () => {
  await button('Re-import client_config.json').click();
  await expect.poll(hubNotice).toBe('Re-imported — 127.0.0.1 · server restarting.');
  await expect.poll(infoRows).toEqual([
    'HOST127.0.0.1',
    'PORT4001',
    expect.stringMatching(/^TOKEN[0-9a-f]{8}•{24}$/),
    `CERT${dataFile('com.thinkrel.app/tls/pellmoor.crt')}`,
  ]);
  expect(readFileSync(dataFile('com.thinkrel.app/tls/pellmoor.crt'), 'utf8')).toBe(
    JSON.parse(readFileSync(dataFile('pellmoor/tls/client_config.json'), 'utf8')).cert_pem,
  );
  expect(await button('Disconnect').count()).toBe(1);
});

it('Test Connection with the hub stopped lights LINK amber and says so, then the next poll sets LINK off', async () => {
  await t.stopHub();
  await button('Test Connection').click();
  await expect.poll(async () => [await hubNotice(), await lamp('LINK')]).toEqual(['Cannot reach Pellmoor.', 'warn']);
  await expect.poll(() => lamp('LINK'), { timeout: 5000 }).toBe('off');
  await expect.poll(() => page().locator('.pellmoor-panel .notice').count(), { timeout: 5000 }).toBe(0);
});

it('Disconnect asks first, sends nothing on Cancel, and falls back to the link auto-detected from the hub\'s file', async () => {
  const asked = t.questions.length;
  t.answers.push(false);
  await button('Disconnect').click();
  await expect.poll(() => t.questions.slice(asked)).toEqual(['Disconnect Pellmoor?']);
  expect(await infoRows()).toHaveLength(4);
  expect(await page().locator('.pellmoor-panel .notice').count()).toBe(0);
  await button('Disconnect').click();
  await expect.poll(hubNotice).toBe('Cleared — server is restarting.');
  expect(t.questions.slice(asked)).toEqual(['Disconnect Pellmoor?', 'Disconnect Pellmoor?']);
  await expect.poll(infoRows).toEqual(['HOST127.0.0.1', 'PORT4001AUTO', expect.stringMatching(/^TOKEN/)]);
  const config = JSON.parse(readFileSync(dataFile('Thinkrel/config.json'), 'utf8'));
  expect(Object.keys(config).filter((k) => k.startsWith('pellmoor_'))).toEqual([]);
  expect(await button('Disconnect').count()).toBe(0);
});

it('with the hub\'s file gone, the manual form says what a blank Cert Path means, and Connect that a certificate is needed', async () => {
  rmSync(dataFile('pellmoor/tls/client_config.json'), { force: true });
  // Back to the tab: its view reads the link again.
  await button('Library').click();
  await button('Settings').click();
  const hint = page().locator('#cert-path-hint');
  await expect.poll(() => hint.isVisible()).toBe(true);
  expect(await hint.textContent()).toBe(
    "Blank: the hub's own certificate from ~/.local/share/pellmoor/tls/client_config.json, which must then exist.",
  );
  await expectDrawnInside(hint, page().locator('.pellmoor-form'));

  await field('Host (bare IP or hostname)').fill('127.0.0.1');
  await field('Bearer Token').fill('abc');
  await button('Connect Pellmoor').click();
  await expect.poll(hubNotice).toBe(
    "Error: Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it writes client_config.json in ~/.local/share/pellmoor/tls/",
  );
  expect(await page().locator('.pellmoor-panel .notice').isVisible()).toBe(true);
  const config = JSON.parse(readFileSync(dataFile('Thinkrel/config.json'), 'utf8'));
  expect(Object.keys(config).filter((k) => k.startsWith('pellmoor_'))).toEqual([]);
});
