import { fireEvent, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { answer, calls, callsOf, commands, fail, pending } from '../bridge-double.ts';
import { autostart, process, serverInfo, updater } from './doubles.ts';
import { button, click, consoleTexts, elapse, field, hasButton, shown, typeIn } from './setup.tsx';

vi.mock('../../src/settings/commands.ts', async (original) => ({
  ...(await original<object>()),
  invoke: (await import('../bridge-double.ts')).invokeDouble,
}));
vi.mock('@belmorix/bridge/autostart', async () => (await import('./doubles.ts')).autostart);
vi.mock('@belmorix/bridge/updater', async () => (await import('./doubles.ts')).updater);
vi.mock('@belmorix/bridge/process', async () => (await import('./doubles.ts')).process);

const port = () => screen.getByLabelText('Port') as HTMLInputElement;
const dir = () => screen.getByLabelText('Data Directory') as HTMLInputElement;
const saveHost = async () => {
  fireEvent.click(document.querySelector('.model-host button')!);
  await elapse();
};
const notice = () => screen.queryByText('⚠ Changes require a server restart.') !== null;

it('loads one step after another, and a failing step stops neither the later ones nor the rest of the page', async () => {
  await shown({ get_config: fail('no config'), get_server_info: fail('down') });
  expect(calls.map((call) => call.command)).toEqual([
    // The hub block's hint asks where the hub's file is as the page shows, beside the steps.
    'get_hub_config_path',
    'get_config',
    'get_server_info',
    'get_default_backup_path',
    'get_hf_endpoint',
    'get_graphwick_config',
    'get_pellmoor_config',
  ]);
  expect(consoleTexts).toEqual(['Failed to load config:', 'Failed to load server info:']);
  expect(screen.queryByLabelText('Port')).toBeNull();
  expect(hasButton('Reveal')).toBe(false);
  expect((screen.getByLabelText('Export (Backup)') as HTMLInputElement).value).toBe('/home/ann/Neurovel/backups/neurovel-1.sql');
});

it.each([
  ['80', true],
  ['8076', false],
  ['', false],
])('a port text %j shows the notice: %s', async (text, changed) => {
  await shown();
  typeIn(port(), text);
  expect([notice(), hasButton('Apply & Restart')]).toEqual([changed, changed]);
});

it('applies nothing outside 1024–65535; a port alone sends no dataDir; a directory goes untrimmed', async () => {
  await shown({ save_config: answer(null) });
  typeIn(port(), '80');
  await click('Apply & Restart');
  typeIn(port(), '70000');
  await click('Apply & Restart');
  expect(callsOf('save_config')).toEqual([]);

  typeIn(port(), '9000');
  await click('Apply & Restart');
  expect(callsOf('save_config')).toEqual([{ port: 9000 }]);
  expect(notice()).toBe(false);
  commands.get_server_info = answer(serverInfo('ffffeeee'));
  await elapse(1999);
  expect(screen.queryByText(/^ffffeeee/)).toBeNull();
  await elapse(1);
  expect(screen.getByText(/^ffffeeee/)).toBeTruthy();

  typeIn(dir(), ' ~/Elsewhere ');
  await click('Apply & Restart');
  expect(callsOf('save_config')[1]).toEqual({ port: 9000, dataDir: ' ~/Elsewhere ' });
});

it('a failed save keeps the notice and the button and only writes to the console', async () => {
  await shown({ save_config: fail('busy') });
  typeIn(port(), '9000');
  await click('Apply & Restart');
  expect([notice(), hasButton('Apply & Restart'), consoleTexts]).toEqual([true, true, ['Failed to save config:']]);
});

it.each([
  ['enable succeeds', false, () => Promise.resolve(), 'ON'],
  ['enable fails', false, () => Promise.reject('denied'), 'OFF'],
  ['disable succeeds', true, () => Promise.resolve(), 'OFF'],
])('Launch at Login: %s → %s', async (_, start, outcome, shows) => {
  autostart.isEnabled.mockResolvedValue(start);
  autostart.enable.mockImplementation(outcome);
  autostart.disable.mockImplementation(outcome);
  await shown();
  await click(start ? 'ON' : 'OFF');
  expect(document.querySelector('.toggle')!.textContent).toBe(shows);
});

it('saves an emptied model host, then the message goes after 3 s; a failure stays', async () => {
  await shown({ save_hf_endpoint: answer(null) });
  const hostField = screen.getByLabelText('HuggingFace Mirror URL') as HTMLInputElement;
  expect(hostField.value).toBe('https://huggingface.co');
  typeIn(hostField, '  ');
  await saveHost();
  expect(callsOf('save_hf_endpoint')).toEqual([{ endpoint: '' }]);
  expect(screen.getByText('Saved. Sidecar is restarting.')).toBeTruthy();
  await elapse(3000);
  expect(screen.queryByText('Saved. Sidecar is restarting.')).toBeNull();
  commands.save_hf_endpoint = fail('bad url');
  typeIn(hostField, 'x');
  await saveHost();
  await elapse(5000);
  expect(screen.getByText('Error: bad url')).toBeTruthy();
});

it('rotates after a confirmation; the new preview replaces the message 2.5 s later; a failure keeps it open', async () => {
  await shown({ rotate_credentials: fail('no key') });
  await click('Rotate Credentials');
  await click('Confirm Rotate');
  expect(screen.getByText('Error: no key')).toBeTruthy();
  expect(hasButton('Confirm Rotate')).toBe(true);

  commands.rotate_credentials = answer(null);
  commands.get_server_info = answer(serverInfo('99998888'));
  await click('Confirm Rotate');
  expect(hasButton('Rotate Credentials')).toBe(true);
  expect(screen.getByText('Credentials rotated. Sidecar is restarting.')).toBeTruthy();
  await elapse(2500);
  expect(screen.queryByText('Credentials rotated. Sidecar is restarting.')).toBeNull();
  expect(screen.getByText(/^99998888•/)).toBeTruthy();
});

it('reveals the exact client configuration path through the shell', async () => {
  await shown({ 'plugin:shell|open': fail('not allowed') });
  await click('Reveal');
  expect(callsOf('plugin:shell|open')).toEqual([{ path: '/home/ann/Neurovel/tls/client_config.json' }]);
  expect(consoleTexts).toEqual(['Failed to reveal client config:']);
});

it('exports the same default file twice; restore needs a path, and typing closes its confirmation', async () => {
  await shown({ export_database: answer('Exported to /home/ann/Neurovel/backups/neurovel-1.sql') });
  await click('Export');
  await click('Export');
  expect(callsOf('export_database')).toEqual(Array(2).fill({ path: '/home/ann/Neurovel/backups/neurovel-1.sql' }));

  const restorePath = field('/path/to/neurovel-backup.sql');
  typeIn(restorePath, '   ');
  expect(button('Restore').disabled).toBe(true);
  typeIn(restorePath, ' /tmp/b.sql ');
  await click('Restore');
  typeIn(restorePath, '/tmp/c.sql');
  expect(hasButton('Confirm Restore')).toBe(false);

  commands.import_database = fail('corrupt');
  await click('Restore');
  await click('Confirm Restore');
  expect([screen.getByText('Error: corrupt') !== null, hasButton('Confirm Restore')]).toEqual([true, true]);
  commands.import_database = answer('Restored.');
  await click('Confirm Restore');
  expect(callsOf('import_database')[1]).toEqual({ path: '/tmp/c.sql' });
  expect([screen.getByText('Restored.') !== null, hasButton('Confirm Restore')]).toEqual([true, false]);
});

it('a backup path typed while the page still loads is not replaced by the default', async () => {
  const slow = pending<unknown>();
  await shown({ get_server_info: () => slow.promise, export_database: answer('Backup saved to /srv/mine.sql') });
  typeIn(screen.getByLabelText('Export (Backup)'), '/srv/mine.sql');
  slow.resolve(serverInfo());
  await elapse();
  expect(callsOf('get_default_backup_path')).toHaveLength(1);
  await click('Export');
  expect(callsOf('export_database')).toEqual([{ path: '/srv/mine.sql' }]);
});

it('a mirror typed while the page still loads is kept and saved, not replaced by the stored one', async () => {
  const slow = pending<unknown>();
  await shown({ get_server_info: () => slow.promise, save_hf_endpoint: answer(null) });
  const hostField = screen.getByLabelText('HuggingFace Mirror URL') as HTMLInputElement;
  typeIn(hostField, 'https://mirror.lan');
  slow.resolve(serverInfo());
  await elapse();
  expect(callsOf('get_hf_endpoint')).toHaveLength(1);
  expect(hostField.value).toBe('https://mirror.lan');
  await saveHost();
  expect(callsOf('save_hf_endpoint')).toEqual([{ endpoint: 'https://mirror.lan' }]);
});

it('Launch at Login switched on before its state is read stays on', async () => {
  const read = pending<boolean>();
  autostart.isEnabled.mockReturnValue(read.promise);
  await shown();
  await click('OFF');
  read.resolve(false);
  await elapse();
  expect([autostart.enable.mock.calls.length, button('ON').className]).toEqual([1, 'toggle on']);
});

it('a failed facts preview shows its error but offers no export; a good one exports as shown', async () => {
  await shown({ get_project_facts: fail('no such project') });
  typeIn(field('Project name'), ' alpha ');
  await click('Preview Facts');
  expect(document.querySelector('.facts-preview')!.textContent).toBe('Error: no such project');
  expect(hasButton('Export to CLAUDE.md')).toBe(false);

  commands.get_project_facts = answer('## Facts\n- one');
  commands.write_claude_md = answer(null);
  await click('Preview Facts');
  expect(callsOf('get_project_facts')).toEqual(Array(2).fill({ project: 'alpha' }));
  expect(button('Export to CLAUDE.md').disabled).toBe(true);
  typeIn(field('Project directory path (e.g. /home/you/project)'), ' /home/ann/alpha ');
  await click('Export to CLAUDE.md');
  expect(callsOf('write_claude_md')).toEqual([{ projectPath: '/home/ann/alpha', content: '## Facts\n- one' }]);
  expect(screen.getByText('Exported successfully.')).toBeTruthy();

  commands.get_project_facts = answer('');
  await click('Preview Facts');
  expect([document.querySelector('.facts-preview'), hasButton('Export to CLAUDE.md')]).toEqual([null, false]);
});

it('an offered update downloads under its version, then relaunches', async () => {
  const install = pending<void>();
  updater.check.mockResolvedValue({ version: '1.2.3', downloadAndInstall: () => install.promise });
  await shown();
  await click('Check for Updates');
  expect(button('Downloading 1.2.3…').disabled).toBe(true);
  expect(process.relaunch).not.toHaveBeenCalled();
  install.resolve();
  await elapse();
  expect(process.relaunch).toHaveBeenCalledOnce();
});

it.each([
  ['no update', () => Promise.resolve(null), 'Up to date', 3000],
  ['a bad signature', () => Promise.reject('signature mismatch'), 'Error — retry', 4000],
])('%s shows %j for its time, then the button again', async (_, outcome, text, ms) => {
  updater.check.mockImplementation(outcome);
  await shown();
  await click('Check for Updates');
  expect(hasButton(text)).toBe(true);
  await elapse(ms - 1);
  expect(hasButton(text)).toBe(true);
  await elapse(1);
  expect(hasButton('Check for Updates')).toBe(true);
});
