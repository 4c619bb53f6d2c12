import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { navigate } from './page.ts';
import { FakeBridge, fails, ok, patience } from './server.ts';

let server: FakeBridge;
beforeAll(async () => {
  server = await new FakeBridge('up').start();
  navigate(`${server.origin}/#token=up`);
});
afterAll(() => server.stop());

const progress = [
  { event: 'Started', data: { contentLength: 3 } },
  { event: 'Progress', data: { chunkLength: 3 } },
  { event: 'Finished' },
];

it('reports every progress event, even the ones that arrive after the answer', async () => {
  server.commands.set('plugin:updater|check', () => ok({ version: '0.2.0', currentVersion: '0.1.0' }));
  server.commands.set('plugin:updater|download_and_install', (_args, bridge) => {
    bridge.emit('updater://progress', progress[0]);
    // The rest goes out only after the answer has been sent.
    setTimeout(() => progress.slice(1).forEach((p) => bridge.emit('updater://progress', p)), 50);
    return ok(null);
  });
  const { check } = await import('../src/updater.ts');
  const update = await check();
  expect(update).toMatchObject({ version: '0.2.0', currentVersion: '0.1.0' });
  const seen: unknown[] = [];
  await update!.downloadAndInstall((event) => seen.push(event));
  expect(seen).toEqual(progress);
  await vi.waitFor(() => expect(server.readySockets).toBe(0), patience);
});

it('rejects with the install error and stops listening', async () => {
  server.commands.set('plugin:updater|check', () => ok({ version: '0.2.0', currentVersion: '0.1.0' }));
  server.commands.set('plugin:updater|download_and_install', () => fails('signature verification failed'));
  const { check } = await import('../src/updater.ts');
  const update = await check();
  await expect(update!.downloadAndInstall(() => {})).rejects.toBe('signature verification failed');
  await vi.waitFor(() => expect(server.readySockets).toBe(0), patience);
});

it('answers null when there is no update', async () => {
  server.commands.set('plugin:updater|check', () => ok(null));
  const { check } = await import('../src/updater.ts');
  await expect(check()).resolves.toBeNull();
});
