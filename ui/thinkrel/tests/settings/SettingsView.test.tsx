import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SettingsView } from '../../src/settings/SettingsView.tsx';
import { answer, callsOf, dialogDouble, fail, pending, resetBridge, type Answer } from '../bridge-double.ts';
import { autostart, noLink, now, serverInfo, updater } from './doubles.ts';

vi.mock('../../src/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/dialog', async () => (await import('../bridge-double.ts')).dialogDouble);
vi.mock('@belmorix/bridge/autostart', async () => (await import('./doubles.ts')).autostart);
vi.mock('@belmorix/bridge/updater', async () => (await import('./doubles.ts')).updater);
vi.mock('@belmorix/bridge/process', () => ({ relaunch: () => Promise.reject('not permitted') }));

const base: Record<string, Answer> = {
  get_server_info: answer(serverInfo()),
  get_health: answer({ documents: 3 }),
  get_pellmoor_config: answer(noLink),
  save_config: answer(null),
  restart_server: answer(null),
  rotate_credentials: answer(null),
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
  resetBridge(base);
  autostart.isEnabled.mockReset().mockResolvedValue(false);
  autostart.enable.mockReset().mockResolvedValue();
  autostart.disable.mockReset().mockResolvedValue();
  updater.check.mockReset();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const panel = (title: string) => screen.getByText(title, { selector: '.panel-title' }).closest('section')!;
const noticeOf = (title: string) => panel(title).querySelector('.notice');
const reloads = () => callsOf('get_server_info').length;

async function shown() {
  const view = render(<SettingsView />);
  await elapse();
  return view;
}

it('reads the server, its health and its credentials, and refills the fields', async () => {
  const health = pending<unknown>();
  resetBridge({ ...base, get_health: () => health.promise });
  await shown();
  const server = panel('Server');
  expect(server.querySelector('.server-status')!.textContent).toBe('Checking…');
  expect(server.querySelector('.dot')!.className).toBe('dot red');
  health.resolve({ documents: 3 });
  await elapse();
  expect(server.querySelector('.server-status')!.textContent).toBe('Running — 3 documents');
  expect(server.querySelector('.dot')!.className).toBe('dot green');
  expect([...server.querySelectorAll('.setting-value')].map((v) => [v.textContent, v.classList.contains('muted')])).toEqual([
    [serverInfo().token_preview, false],
    [serverInfo().tls_cert_path, true],
    [serverInfo().client_config_path, true],
  ]);
  expect(field('Port').value).toBe('8002');
  expect(field('Server Directory').value).toBe('/home/ann/Source/Thinkrel');
  expect(callsOf('get_pellmoor_config')).toHaveLength(1);
});

it.each([
  { name: 'a health answer without a count', health: answer({}), status: 'Running — ? documents', dot: 'green' },
  { name: 'a failed health call', health: fail('error sending request: connection refused'), status: 'error sending request: connection refused', dot: 'red' },
])('shows $name in the status row', async ({ health, status, dot }) => {
  resetBridge({ ...base, get_health: health });
  await shown();
  expect(panel('Server').querySelector('.server-status')!.textContent).toBe(status);
  expect(panel('Server').querySelector('.dot')!.className).toBe(`dot ${dot}`);
});

it('keeps the rows empty and tells only the console when the server info cannot be read', async () => {
  const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
  resetBridge({ ...base, get_server_info: fail('no server info') });
  await shown();
  expect([...panel('Server').querySelectorAll('.setting-value')].map((v) => v.textContent)).toEqual(['—', '—', '—']);
  expect(console).toHaveBeenCalledWith('[settings] get_server_info:', 'no server info');
  expect(noticeOf('Configuration')).toBeNull();
  console.mockRestore();
});

it.each([
  { text: '1023', sent: null },
  { text: '1024', sent: 1024 },
  { text: '65535', sent: 65535 },
  { text: '65536', sent: null },
  { text: '8002x', sent: 8002 },
  { text: '  9100', sent: 9100 },
  { text: '', sent: null },
])('Save & Restart with the port "$text" sends $sent', async ({ text, sent }) => {
  await shown();
  fireEvent.change(field('Port'), { target: { value: text } });
  fireEvent.change(field('Server Directory'), { target: { value: '~/Work/Thinkrel ' } });
  fireEvent.click(button('Save & Restart'));
  await elapse();
  if (sent === null) {
    expect(callsOf('save_config')).toEqual([]);
    expect(noticeOf('Configuration')!.textContent).toBe('Error: Port must be 1024–65535');
    expect(noticeOf('Configuration')!.className).toBe('notice error');
  } else {
    expect(callsOf('save_config')).toEqual([{ port: sent, serverDir: '~/Work/Thinkrel ' }]);
    expect(noticeOf('Configuration')!.textContent).toBe('Saved — server is restarting.');
    expect(noticeOf('Configuration')!.className).toBe('notice success');
  }
  expect(button('Save & Restart').disabled).toBe(false);
});

it('a port and directory typed before the server info arrives are kept and saved as typed', async () => {
  const info = pending<unknown>();
  resetBridge({ ...base, get_server_info: () => info.promise });
  await shown();
  fireEvent.change(field('Port'), { target: { value: '9100' } });
  fireEvent.change(field('Server Directory'), { target: { value: '~/Mine' } });
  info.resolve(serverInfo());
  await elapse();
  expect([field('Port').value, field('Server Directory').value]).toEqual(['9100', '~/Mine']);
  fireEvent.click(button('Save & Restart'));
  await elapse();
  expect(callsOf('save_config')).toEqual([{ port: 9100, serverDir: '~/Mine' }]);
});

it('a port edited but not saved outlasts the reload after a restart; once saved, the reload shows the stored one', async () => {
  await shown();
  fireEvent.change(field('Port'), { target: { value: '9100' } });
  fireEvent.click(button('Restart Server'));
  await elapse(2500);
  expect([reloads(), field('Port').value, field('Server Directory').value]).toEqual([2, '9100', '/home/ann/Source/Thinkrel']);

  resetBridge({ ...base, get_server_info: answer(serverInfo({ port: 9100 })) });
  fireEvent.change(field('Port'), { target: { value: '9100x' } });
  fireEvent.click(button('Save & Restart'));
  await elapse();
  expect([callsOf('save_config'), reloads(), field('Port').value]).toEqual([[{ port: 9100, serverDir: '/home/ann/Source/Thinkrel' }], 1, '9100']);
});

it('a port typed again while the save is under way is kept over the reload that follows it', async () => {
  const saved = pending<unknown>();
  resetBridge({ ...base, save_config: () => saved.promise });
  await shown();
  fireEvent.change(field('Port'), { target: { value: '9100' } });
  fireEvent.click(button('Save & Restart'));
  fireEvent.change(field('Port'), { target: { value: '9200' } });
  saved.resolve(null);
  await elapse();
  expect([callsOf('save_config')[0], reloads(), field('Port').value]).toEqual([{ port: 9100, serverDir: '/home/ann/Source/Thinkrel' }, 2, '9200']);
});

it('reads "Saving…" while saving, reloads at once after a save, and shows a refused one', async () => {
  const saved = pending<unknown>();
  resetBridge({ ...base, save_config: () => saved.promise });
  await shown();
  fireEvent.click(button('Save & Restart'));
  expect(button('Saving…').disabled).toBe(true);
  saved.resolve(null);
  await elapse();
  expect(reloads()).toBe(2);

  resetBridge({ ...base, save_config: fail('restart failed: no server program') });
  fireEvent.click(button('Save & Restart'));
  await elapse();
  expect(noticeOf('Configuration')!.textContent).toBe('Error: restart failed: no server program');
  expect(reloads()).toBe(0);
});

it.each([
  { action: 'Restart Server', busy: 'Restarting…', command: 'restart_server', done: 'Server is restarting…', asks: false },
  { action: 'Rotate Credentials', busy: 'Rotating…', command: 'rotate_credentials', done: 'Credentials rotated — server is restarting.', asks: true },
])('$action: busy while it runs, then its notice and a reload 2.5 s later', async ({ action, busy, command, done, asks }) => {
  const ran = pending<unknown>();
  resetBridge({ ...base, [command]: () => ran.promise });
  dialogDouble.confirm.mockResolvedValue(true);
  await shown();
  fireEvent.click(button(action));
  await elapse();
  expect(dialogDouble.confirm.mock.calls).toEqual(
    asks ? [['Rotate credentials? This generates a new TLS cert and Bearer token. The server will restart.']] : [],
  );
  expect(button(busy).disabled).toBe(true);
  ran.resolve(null);
  await elapse();
  expect(button(action).disabled).toBe(false);
  expect(noticeOf('Server')!.textContent).toBe(done);
  expect(noticeOf('Server')!.className).toBe('notice info');
  await elapse(2499);
  expect(reloads()).toBe(1);
  await elapse(1);
  expect(reloads()).toBe(2);

  resetBridge({ ...base, [command]: fail('stop failed') });
  dialogDouble.confirm.mockResolvedValue(true);
  fireEvent.click(button(action));
  await elapse(5000);
  expect(noticeOf('Server')!.textContent).toBe('Error: stop failed');
  expect(noticeOf('Server')!.className).toBe('notice error');
  expect(reloads()).toBe(0);
});

it('sends no rotation before the answer, and none on Cancel', async () => {
  const answered = pending<boolean>();
  dialogDouble.confirm.mockReturnValue(answered.promise);
  await shown();
  fireEvent.click(button('Rotate Credentials'));
  await elapse();
  expect(callsOf('rotate_credentials')).toEqual([]);
  answered.resolve(false);
  await elapse();
  expect(callsOf('rotate_credentials')).toEqual([]);
  expect(noticeOf('Server')).toBeNull();
});

it('asks the browser when the shell has no display for the question', async () => {
  dialogDouble.confirm.mockRejectedValue('dialogs need a display');
  const browserConfirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
  await shown();
  fireEvent.click(button('Rotate Credentials'));
  await elapse();
  expect(browserConfirm).toHaveBeenCalledWith(expect.stringMatching(/^Rotate credentials\?/));
  expect(callsOf('rotate_credentials')).toEqual([undefined]);
  browserConfirm.mockRestore();
});

it('does nothing when the tab is left before the reload after a restart is due', async () => {
  const { unmount } = await shown();
  fireEvent.click(button('Restart Server'));
  await elapse();
  resetBridge(base);
  unmount();
  await elapse(10_000);
  expect(reloads()).toBe(0);
});

it('switches launch at login both ways, and shows a failed switch as an error', async () => {
  await shown();
  fireEvent.click(button('Enable'));
  await elapse();
  expect(autostart.enable).toHaveBeenCalledTimes(1);
  expect(button('Enabled — Click to Disable').className).toBe('btn sm');
  autostart.disable.mockRejectedValue('cannot remove the autostart entry: permission denied');
  fireEvent.click(button('Enabled — Click to Disable'));
  await elapse();
  expect(noticeOf('Configuration')!.textContent).toBe('Error: cannot remove the autostart entry: permission denied');
  expect(button('Enabled — Click to Disable')).toBeDefined();
});

it('has no launch-at-login row when the shell cannot tell', async () => {
  autostart.isEnabled.mockRejectedValue('not permitted');
  await shown();
  expect(screen.queryByText('Launch at Login')).toBeNull();
  expect(button('Check for Updates')).toBeDefined();
});

it.each([
  { name: 'no update feed is set', refusal: 'no update endpoint configured', text: 'No update feed set', ms: 3000 },
  { name: 'the feed fails', refusal: 'update feed https://u.example/api: HTTP 502', text: 'Error — retry', ms: 4000 },
])('says so when $name, then offers the check again', async ({ refusal, text, ms }) => {
  updater.check.mockRejectedValue(refusal);
  await shown();
  fireEvent.click(button('Check for Updates'));
  await elapse();
  expect(button(text)).toBeDefined();
  await elapse(ms);
  expect(button('Check for Updates')).toBeDefined();
});

it('reads "Up to date" for 3 s after a check that finds nothing', async () => {
  updater.check.mockResolvedValue(null);
  await shown();
  fireEvent.click(button('Check for Updates'));
  await elapse();
  expect(button('Up to date')).toBeDefined();
  await elapse(3000);
  expect(button('Check for Updates')).toBeDefined();
});
