import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SettingsView } from '../../src/settings/SettingsView.tsx';
import { eventAge } from '../../src/settings/format.ts';
import { answer, callsOf, commands, dialogDouble, fail, pending, resetBridge, type Answer } from '../bridge-double.ts';
import { autoLink, autostart, hubEvents, noLink, now, serverInfo, storedLink } from './doubles.ts';

vi.mock('../../src/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/dialog', async () => (await import('../bridge-double.ts')).dialogDouble);
vi.mock('@belmorix/bridge/autostart', async () => (await import('./doubles.ts')).autostart);
vi.mock('@belmorix/bridge/updater', async () => (await import('./doubles.ts')).updater);
vi.mock('@belmorix/bridge/process', () => ({ relaunch: () => Promise.resolve() }));

const base = (link = storedLink, events: unknown = []): Record<string, Answer> => ({
  get_server_info: answer(serverInfo()),
  get_health: answer({ documents: 0 }),
  get_pellmoor_config: answer(link),
  // This home's data directory lies outside the home.
  get_hub_config_path: answer('/srv/ann-data/pellmoor/tls/client_config.json'),
  check_pellmoor_health: answer(true),
  get_hub_recent_events: answer(events),
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
  resetBridge(base());
  autostart.isEnabled.mockReset().mockResolvedValue(false);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const hasButton = (name: string) => screen.queryByRole('button', { name }) !== null;
const lamp = (label: string) => document.querySelector(`[data-lamp="${label}"]`)!.getAttribute('data-state');
const lamps = () => ['PWR', 'LINK', 'TX', 'RX'].map(lamp);
const info = () => [...document.querySelectorAll('.modem-info-row')].map((row) => row.textContent);
const listed = () =>
  [...document.querySelectorAll('.modem-event')].map((row) => [
    row.querySelector('.modem-event-type')!.textContent,
    row.querySelector('.modem-event-age')?.textContent ?? null,
  ]);
const notice = () => document.querySelector('.pellmoor-panel .notice');
const polls = () => callsOf('check_pellmoor_health').length;

async function shown() {
  const view = render(<SettingsView />);
  await elapse();
  return view;
}

it.each([
  { name: 'no link', stored: noLink, form: true },
  { name: 'a failed read', stored: null, form: true },
  { name: 'a stored link', stored: storedLink, form: false },
])('offers the manual form only once the link is read: after $name, $form', async ({ stored, form }) => {
  const link = pending<unknown>();
  resetBridge({ ...base(), get_pellmoor_config: () => link.promise });
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  await shown();
  const offered = () => document.querySelector('.pellmoor-form') !== null;
  expect(offered()).toBe(false);
  if (stored === null) link.reject('unreadable');
  else link.resolve(stored);
  await elapse();
  expect(offered()).toBe(form);
  logged.mockRestore();
});

it('reads "NO CARRIER" without a link, points at the hub\'s file where this home keeps it, offers the form and polls nothing', async () => {
  resetBridge(base(noLink));
  await shown();
  expect(document.querySelector('.modem-no-carrier')!.textContent).toBe('NO CARRIER');
  expect(lamps()).toEqual(['off', 'off', 'off', 'off']);
  expect(document.querySelector('.pellmoor-hint')!.textContent).toBe(
    'Pellmoor will be auto-detected from /srv/ann-data/pellmoor/tls/client_config.json, or configure manually below.',
  );
  expect(hasButton('Connect Pellmoor')).toBe(true);
  expect(hasButton('Test Connection')).toBe(false);
  await elapse(10_000);
  expect(polls()).toBe(0);
});

it.each([
  {
    name: 'a stored link',
    link: storedLink,
    rows: ['HOST192.168.1.40', 'PORT4001', `TOKEN9f8e7d6c${'•'.repeat(24)}`, 'CERT~/.local/share/com.thinkrel.app/tls/pellmoor.crt'],
    disconnect: true,
  },
  { name: 'an auto-detected link', link: autoLink, rows: ['HOST127.0.0.1', 'PORT4001AUTO', `TOKEN9f8e7d6c${'•'.repeat(24)}`], disconnect: false },
  {
    name: 'a link without host or token',
    link: { ...storedLink, host: null, token_preview: null, cert_path: '/root/pellmoor.crt' },
    rows: ['HOST—', 'PORT4001', 'TOKEN—', 'CERT~/pellmoor.crt'],
    disconnect: true,
  },
])('shows $name', async ({ link, rows, disconnect }) => {
  resetBridge(base(link));
  await shown();
  expect(info()).toEqual(rows);
  expect(lamp('PWR')).toBe('on');
  expect(hasButton('Disconnect')).toBe(disconnect);
  expect(hasButton('Connect Pellmoor')).toBe(false);
});

it('polls at once and every 3 s, lighting RX for 600 ms at each healthy answer', async () => {
  await shown();
  expect(polls()).toBe(1);
  expect(callsOf('get_hub_recent_events')).toEqual([{ limit: 5 }]);
  expect([lamp('LINK'), lamp('RX')]).toEqual(['on', 'blink']);
  await elapse(599);
  expect(lamp('RX')).toBe('blink');
  await elapse(1);
  expect(lamp('RX')).toBe('off');
  resetBridge(base(storedLink));
  commandsAnswer('check_pellmoor_health', answer(false));
  await elapse(2399);
  expect(polls()).toBe(0);
  await elapse(1);
  expect(polls()).toBe(1);
  expect([lamp('LINK'), lamp('RX')]).toEqual(['off', 'off']);
  commandsAnswer('check_pellmoor_health', fail('no link'));
  await elapse(3000);
  expect(polls()).toBe(2);
  expect(lamp('LINK')).toBe('off');
});

it('lists the four newest of five events, newest first, with their ages', async () => {
  resetBridge(base(storedLink, hubEvents(7_200_000, 300_000, 45_000, 12_500, 800)));
  await shown();
  expect(document.querySelector('.modem-events-title')!.textContent).toBe('RECENT TX');
  expect(listed()).toEqual([
    ['event-5', 'just now'],
    ['event-4', '12s ago'],
    ['event-3', '45s ago'],
    ['event-2', '5m ago'],
  ]);
});

it('accepts the list inside `events`, shows no age for an event without a time, and keeps the list on an empty answer', async () => {
  resetBridge(base(storedLink, { events: [{ hook_event_type: 'SessionStart' }] }));
  await shown();
  expect(listed()).toEqual([['SessionStart', null]]);
  commandsAnswer('get_hub_recent_events', answer([]));
  await elapse(3000);
  expect(listed()).toEqual([['SessionStart', null]]);
  commandsAnswer('get_hub_recent_events', fail('error decoding response body'));
  await elapse(3000);
  expect(listed()).toEqual([['SessionStart', null]]);
});

it('lights TX only for an event newer than any seen and under 5 s old', async () => {
  resetBridge(base(storedLink, hubEvents(6_000)));
  await shown();
  expect(lamp('TX')).toBe('off');
  const fresh = { hook_event_type: 'upload', timestamp: now + 2_000 };
  commandsAnswer('get_hub_recent_events', answer([...hubEvents(6_000), fresh]));
  await elapse(3000);
  expect(lamp('TX')).toBe('blink');
  await elapse(600);
  expect(lamp('TX')).toBe('off');
  // The same newest event again: nothing new.
  await elapse(2400);
  expect(lamp('TX')).toBe('off');
  expect(listed()[0]).toEqual(['upload', '4s ago']);
});

it('stops polling when the tab is left', async () => {
  const { unmount } = await shown();
  unmount();
  await elapse(10_000);
  expect(polls()).toBe(1);
});

it('applies no answer of a poll that arrives after the link was dropped', async () => {
  const late = pending<boolean>();
  resetBridge({ ...base(storedLink), check_pellmoor_health: () => late.promise, clear_pellmoor_config: answer(null) });
  dialogDouble.confirm.mockResolvedValue(true);
  await shown();
  commandsAnswer('get_pellmoor_config', answer(noLink));
  fireEvent.click(button('Disconnect'));
  await elapse();
  late.resolve(true);
  await elapse();
  expect(lamps()).toEqual(['off', 'off', 'off', 'off']);
});

it('Test Connection with the hub unreachable: LINK amber and the notice for 3 s, then the next poll sets LINK off', async () => {
  await shown();
  commandsAnswer('check_pellmoor_health', answer(false));
  await elapse(1000);
  fireEvent.click(button('Test Connection'));
  await elapse();
  expect(lamp('LINK')).toBe('warn');
  expect(lamp('RX')).toBe('off');
  expect(notice()!.textContent).toBe('Cannot reach Pellmoor.');
  expect(notice()!.className).toBe('notice info');
  await elapse(2000);
  expect(lamp('LINK')).toBe('off');
  await elapse(999);
  expect(notice()).not.toBeNull();
  await elapse(1);
  expect(notice()).toBeNull();
});

it.each([
  { name: 'a healthy hub', health: answer(true), lampAfter: 'on', text: 'Connection OK.', stays: false },
  { name: 'a failed call', health: fail('command check_pellmoor_health: the application did not answer'), lampAfter: 'off', text: 'Error: command check_pellmoor_health: the application did not answer', stays: true },
])('Test Connection with $name', async ({ health, lampAfter, text, stays }) => {
  resetBridge(base(autoLink));
  await shown();
  commandsAnswer('check_pellmoor_health', health);
  fireEvent.click(button('Test Connection'));
  await elapse();
  expect(lamp('LINK')).toBe(lampAfter);
  expect(notice()!.textContent).toBe(text);
  await elapse(3000);
  expect(notice()?.textContent ?? null).toBe(stays ? text : null);
});

it('Disconnect asks first, sends nothing on Cancel, and otherwise clears the link and reloads', async () => {
  resetBridge({ ...base(storedLink, hubEvents(1_000)), clear_pellmoor_config: answer(null) });
  dialogDouble.confirm.mockResolvedValue(false);
  await shown();
  fireEvent.click(button('Disconnect'));
  await elapse();
  expect(dialogDouble.confirm).toHaveBeenCalledWith('Disconnect Pellmoor?');
  expect(callsOf('clear_pellmoor_config')).toEqual([]);

  dialogDouble.confirm.mockResolvedValue(true);
  commandsAnswer('get_pellmoor_config', answer(noLink));
  fireEvent.click(button('Disconnect'));
  await elapse();
  expect(callsOf('clear_pellmoor_config')).toEqual([undefined]);
  expect(notice()!.textContent).toBe('Cleared — server is restarting.');
  expect(document.querySelector('.modem-no-carrier')).not.toBeNull();
  expect(listed()).toEqual([]);
  expect(callsOf('get_server_info')).toHaveLength(2);
  // The form keeps the host of the former link.
  expect((screen.getByLabelText('Host (bare IP or hostname)') as HTMLInputElement).value).toBe('192.168.1.40');
});

it('keeps the panel as it was when the link cannot be cleared', async () => {
  resetBridge({ ...base(storedLink), clear_pellmoor_config: fail('cannot write config.json: read-only file system') });
  dialogDouble.confirm.mockResolvedValue(true);
  await shown();
  fireEvent.click(button('Disconnect'));
  await elapse();
  expect(notice()!.textContent).toBe('Error: cannot write config.json: read-only file system');
  expect(notice()!.className).toBe('notice error');
  expect(info()[0]).toBe('HOST192.168.1.40');
  expect(callsOf('get_server_info')).toHaveLength(1);
});

it.each([
  { name: 'succeeds', answer: answer({ host: '127.0.0.1', cert_path: '/x', token_preview: '' }), text: 'Re-imported — 127.0.0.1 · server restarting.', tone: 'info', reloads: 2 },
  {
    name: 'finds no file',
    answer: fail('client_config.json not found at ~/.local/share/pellmoor/tls/'),
    text: 'Re-import failed: client_config.json not found at ~/.local/share/pellmoor/tls/',
    tone: 'error',
    reloads: 1,
  },
])('re-import that $name', async ({ answer: reimport, text, tone, reloads }) => {
  const ran = pending<unknown>();
  resetBridge({ ...base(autoLink), reimport_pellmoor_config: () => ran.promise });
  await shown();
  fireEvent.click(button('Re-import client_config.json'));
  expect(button('Re-importing…').disabled).toBe(true);
  reimport().then(ran.resolve, ran.reject);
  await elapse();
  expect(notice()!.textContent).toBe(text);
  expect(notice()!.className).toBe(`notice ${tone}`);
  expect(callsOf('get_server_info')).toHaveLength(reloads);
  expect(button('Re-import client_config.json').disabled).toBe(false);
});

it('Connect Pellmoor refuses a blank host before sending, and sends the fields trimmed', async () => {
  resetBridge({ ...base(noLink), save_pellmoor_config: answer(null) });
  await shown();
  const type = (name: string, value: string) => fireEvent.change(screen.getByLabelText(name), { target: { value } });
  type('Host (bare IP or hostname)', '   ');
  fireEvent.click(button('Connect Pellmoor'));
  await elapse();
  expect(callsOf('save_pellmoor_config')).toEqual([]);
  expect(notice()!.textContent).toBe('Error: Host is required');

  type('Host (bare IP or hostname)', ' 192.168.1.40 ');
  type('Cert Path (optional)', '  ');
  type('Bearer Token', ' abc ');
  fireEvent.click(button('Connect Pellmoor'));
  await elapse();
  expect(callsOf('save_pellmoor_config')).toEqual([{ host: '192.168.1.40', certPath: '', token: 'abc' }]);
  expect(notice()!.textContent).toBe('Saved — server is restarting.');
  expect(callsOf('get_server_info')).toHaveLength(2);
});

it('the Cert Path field says that a blank path takes the hub\'s own certificate, and Connect shows why it cannot', async () => {
  const needed = "Pellmoor certificate needed: give the path of the hub's certificate, or start the hub so that it writes client_config.json in ~/.local/share/pellmoor/tls/";
  resetBridge({ ...base(noLink), save_pellmoor_config: fail(needed) });
  await shown();
  const field = screen.getByLabelText('Cert Path (optional)');
  expect(document.getElementById(field.getAttribute('aria-describedby')!)!.textContent).toBe(
    "Blank: the hub's own certificate from /srv/ann-data/pellmoor/tls/client_config.json, which must then exist.",
  );
  fireEvent.change(screen.getByLabelText('Host (bare IP or hostname)'), { target: { value: '192.168.1.40' } });
  fireEvent.click(button('Connect Pellmoor'));
  await elapse();
  expect(callsOf('save_pellmoor_config')).toEqual([{ host: '192.168.1.40', certPath: '', token: '' }]);
  expect(notice()!.textContent).toBe(`Error: ${needed}`);
  expect(notice()!.className).toBe('notice error');
});

it.each([
  [0, 'just now'],
  [1_999, 'just now'],
  [2_000, '2s ago'],
  [59_999, '59s ago'],
  [60_000, '1m ago'],
  [3_599_999, '59m ago'],
  [3_600_000, '1h ago'],
  [90_000_000, '25h ago'],
])('an event %i ms old reads "%s"', (ago, text) => {
  expect(eventAge(now - ago, now)).toBe(text);
});

// Changes one command's answer from now on, keeping the others.
function commandsAnswer(command: string, given: Answer) {
  commands[command] = given;
}
