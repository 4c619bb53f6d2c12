import { fireEvent, screen, within } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { answer, callsOf, commands, fail, pending, type Answer } from '../bridge-double.ts';
import { hub, unsetGraphwick } from './doubles.ts';
import { consoleTexts, elapse, shown, typeIn } from './setup.tsx';

vi.mock('../../src/settings/commands.ts', async (original) => ({
  ...(await original<object>()),
  invoke: (await import('../bridge-double.ts')).invokeDouble,
}));
vi.mock('@belmorix/bridge/autostart', async () => (await import('./doubles.ts')).autostart);
vi.mock('@belmorix/bridge/updater', async () => (await import('./doubles.ts')).updater);
vi.mock('@belmorix/bridge/process', async () => (await import('./doubles.ts')).process);

const preview = (head: string) => `${head}${'•'.repeat(24)}`;
const storedGraphwick = { host: 'https://192.168.1.9:4318', cert_path: '/etc/g.crt', token_preview: preview('gggg1111') };

const block = (title: string) =>
  [...document.querySelectorAll('.link-block')].find((el) => el.querySelector('h3')!.textContent!.startsWith(title)) as HTMLElement;
const graphwick = () => block('Graphwick Telemetry');
const pellmoor = () => block('Pellmoor');
// What the heading shows beside the title, the token row, and the two buttons' states.
const look = (el: HTMLElement) => {
  const dot = el.querySelector('.dot');
  return {
    heading: dot ? `${dot.className} ${dot.getAttribute('title')}` : (el.querySelector('.link-checking')?.textContent ?? ''),
    token: el.querySelector('.token-line .value')?.textContent ?? (el.querySelector('input[type=password]') ? 'field' : ''),
    save: (within(el).getByRole('button', { name: /Save & Restart|Saving…/ }) as HTMLButtonElement).disabled ? 'off' : 'on',
    clear: within(el).queryByRole('button', { name: 'Clear' }) !== null,
  };
};
const input = (el: HTMLElement, placeholder: string) => within(el).getByPlaceholderText(placeholder);
const press = async (el: HTMLElement, name: string) => {
  fireEvent.click(within(el).getByRole('button', { name }));
  await elapse();
};

const links = (graphwickConfig: unknown, pellmoorRecord: unknown, more: Record<string, Answer> = {}) =>
  shown({
    get_graphwick_config: answer(graphwickConfig),
    check_graphwick_health: answer(true),
    get_pellmoor_config: answer(pellmoorRecord),
    check_pellmoor_health: answer(false),
    ...more,
  });

it.each([
  ['unset', unsetGraphwick, hub(), { heading: '', token: 'field', save: 'off', clear: false }, { heading: '', token: 'field', save: 'off', clear: false }],
  [
    'stored',
    storedGraphwick,
    hub({ configured: true, host: 'hub.lan', token_preview: preview('pppp2222') }),
    { heading: 'dot green Connected', token: preview('gggg1111'), save: 'off', clear: true },
    { heading: 'dot red Unreachable', token: preview('pppp2222'), save: 'off', clear: true },
  ],
  [
    'configured without a preview',
    unsetGraphwick,
    hub({ configured: true, host: 'hub.lan' }),
    { heading: '', token: 'field', save: 'off', clear: false },
    { heading: 'dot red Unreachable', token: '•'.repeat(32), save: 'off', clear: true },
  ],
])('%s links show', async (_, g, p, graphwickLook, pellmoorLook) => {
  await links(g, p);
  expect([look(graphwick()), look(pellmoor())]).toEqual([graphwickLook, pellmoorLook]);
  expect(callsOf('check_graphwick_health')).toHaveLength(g.host ? 1 : 0);
  expect(callsOf('check_pellmoor_health')).toHaveLength(p.configured ? 1 : 0);
});

it('a typed Graphwick host shows "checking…" at once; a token alone saves empty host and path', async () => {
  await links(unsetGraphwick, hub());
  typeIn(input(graphwick(), 'https://192.168.1.50:4318'), 'h');
  expect(look(graphwick()).heading).toBe('checking…');
  typeIn(input(graphwick(), 'https://192.168.1.50:4318'), '');
  typeIn(input(graphwick(), 'Bearer token for Graphwick'), ' secret ');
  commands.save_graphwick_config = answer(null);
  await press(graphwick(), 'Save & Restart');
  expect(callsOf('save_graphwick_config')).toEqual([{ host: '', certPath: '', token: 'secret' }]);
  // No preview was loaded, so the field comes back empty rather than a preview.
  expect(look(graphwick())).toMatchObject({ token: 'field', save: 'off' });
  expect((input(graphwick(), 'Bearer token for Graphwick') as HTMLInputElement).value).toBe('');
});

it('a Graphwick save keeps the stored token, checks the link 3 s later; a failure stays as an error', async () => {
  await links(storedGraphwick, hub(), { save_graphwick_config: fail('unwritable') });
  typeIn(input(graphwick(), 'https://192.168.1.50:4318'), ' https://g.lan:4318 ');
  await press(graphwick(), 'Save & Restart');
  expect(within(graphwick()).getByText('Error: unwritable')).toBeTruthy();
  expect(look(graphwick()).save).toBe('on');

  commands.save_graphwick_config = answer(null);
  commands.check_graphwick_health = answer(false);
  await press(graphwick(), 'Save & Restart');
  expect(callsOf('save_graphwick_config')[1]).toEqual({ host: 'https://g.lan:4318', certPath: '/etc/g.crt', token: '' });
  expect(look(graphwick())).toEqual({ heading: 'checking…', token: preview('gggg1111'), save: 'off', clear: true });
  expect(within(graphwick()).getByText('Saved. Sidecar is restarting.')).toBeTruthy();
  await elapse(3000);
  expect(look(graphwick()).heading).toBe('dot red Unreachable');
  expect(within(graphwick()).queryByText('Saved. Sidecar is restarting.')).toBeNull();
});

it('clearing Graphwick empties the form and shows nothing in the heading', async () => {
  await links(storedGraphwick, hub(), { clear_graphwick_config: answer(null) });
  await press(graphwick(), 'Clear');
  expect(look(graphwick())).toEqual({ heading: '', token: 'field', save: 'off', clear: false });
  expect((input(graphwick(), 'https://192.168.1.50:4318') as HTMLInputElement).value).toBe('');
  await elapse(3000);
  expect(within(graphwick()).queryByText('Cleared. Sidecar is restarting.')).toBeNull();
});

it('an auto-detected hub names its host in the hint, leaves the fields empty and saves only with a host', async () => {
  const detected = hub({ configured: true, auto_detected: true, host: 'mini.lan', cert_path: '/c.crt', token_preview: preview('dddd3333') });
  await links(unsetGraphwick, detected, { check_pellmoor_health: answer(true) });
  expect(pellmoor().querySelector('.auto-detected')?.textContent).toBe(' Auto-detected from Pellmoor installation (mini.lan).');
  expect([
    (input(pellmoor(), '192.168.1.50') as HTMLInputElement).value,
    (input(pellmoor(), '~/.local/share/pellmoor/tls/pellmoor.crt') as HTMLInputElement).value,
  ]).toEqual(['', '']);
  expect(look(pellmoor())).toEqual({ heading: 'dot green Connected', token: preview('dddd3333'), save: 'off', clear: true });
  await press(pellmoor(), 'Change');
  expect(look(pellmoor()).save).toBe('off');
  typeIn(input(pellmoor(), '192.168.1.50'), 'hub.lan');
  expect(look(pellmoor()).save).toBe('on');
});

it('the Cert Path row says that a blank path takes the hub\'s own certificate, from where this home keeps it', async () => {
  await links(unsetGraphwick, hub());
  const field = input(pellmoor(), '~/.local/share/pellmoor/tls/pellmoor.crt');
  expect(field.nextElementSibling?.textContent).toBe(
    "Blank: the hub's own certificate from /srv/ann-data/pellmoor/tls/client_config.json, which must then exist.",
  );
  expect(callsOf('get_hub_config_path')).toHaveLength(1);
});

it('a hub not configured needs both a host and a token, blanks counting as empty', async () => {
  await links(unsetGraphwick, hub());
  const save = () => look(pellmoor()).save;
  typeIn(input(pellmoor(), '192.168.1.50'), 'hub.lan');
  expect(save()).toBe('off');
  typeIn(input(pellmoor(), 'Bearer token'), '   ');
  expect(save()).toBe('off');
  typeIn(input(pellmoor(), 'Bearer token'), 'tok');
  expect(save()).toBe('on');
  typeIn(input(pellmoor(), '192.168.1.50'), '  ');
  expect(save()).toBe('off');
});

it('a Pellmoor save reloads the record 3 s later, fields from it even when detected', async () => {
  await links(unsetGraphwick, hub(), { save_pellmoor_config: answer(null) });
  typeIn(input(pellmoor(), '192.168.1.50'), ' hub.lan ');
  typeIn(input(pellmoor(), 'Bearer token'), ' tok ');
  typeIn(input(pellmoor(), '~/.local/share/pellmoor/tls/pellmoor.crt'), ' /c.crt ');
  await press(pellmoor(), 'Save & Restart');
  expect(callsOf('save_pellmoor_config')).toEqual([{ host: 'hub.lan', certPath: '/c.crt', token: 'tok' }]);
  commands.get_pellmoor_config = answer(hub({ configured: true, auto_detected: true, host: 'hub.lan', cert_path: '/c.crt' }));
  commands.check_pellmoor_health = answer(true);
  await elapse(3000);
  expect((input(pellmoor(), '192.168.1.50') as HTMLInputElement).value).toBe('hub.lan');
  expect(look(pellmoor())).toEqual({ heading: 'dot green Connected', token: '•'.repeat(32), save: 'off', clear: true });
});

const blocks = [
  ['Graphwick', graphwick, 'get_graphwick_config', storedGraphwick, 'https://192.168.1.50:4318', '/path/to/graphwick-server.crt'],
  ['Pellmoor', pellmoor, 'get_pellmoor_config', hub({ configured: true, host: 'hub.lan', cert_path: '/c.crt' }), '192.168.1.50', '~/.local/share/pellmoor/tls/pellmoor.crt'],
] as const;
it.each(blocks.flatMap(([name, ...block]) => [['typed.lan'], ['x', '']].map((typed) => [name, typed, ...block] as const)))(
  'a %s host typed as %j before the stored link arrives is kept; the untouched path is filled',
  async (_, typed, el, command, stored, hostHint, pathHint) => {
    const slow = pending<unknown>();
    await links(unsetGraphwick, hub(), { [command]: () => slow.promise });
    for (const text of typed) typeIn(input(el(), hostHint), text);
    slow.resolve(stored);
    await elapse();
    expect([(input(el(), hostHint) as HTMLInputElement).value, (input(el(), pathHint) as HTMLInputElement).value]).toEqual([
      typed.at(-1),
      stored.cert_path,
    ]);
  },
);

it('a Pellmoor host typed again while the save is under way is not replaced by the record reloaded after it', async () => {
  const saving = pending<unknown>();
  await links(unsetGraphwick, hub(), { save_pellmoor_config: () => saving.promise });
  typeIn(input(pellmoor(), '192.168.1.50'), 'hub.lan');
  typeIn(input(pellmoor(), 'Bearer token'), 'tok');
  fireEvent.click(within(pellmoor()).getByRole('button', { name: 'Save & Restart' }));
  typeIn(input(pellmoor(), '192.168.1.50'), 'other.lan');
  commands.get_pellmoor_config = answer(hub({ configured: true, host: 'hub.lan', cert_path: '/c.crt' }));
  saving.resolve(null);
  await elapse(3000);
  expect(callsOf('get_pellmoor_config')).toHaveLength(2);
  expect((input(pellmoor(), '192.168.1.50') as HTMLInputElement).value).toBe('other.lan');
  // What it shows was never stored: it can be saved.
  expect(look(pellmoor()).save).toBe('on');
});

it.each([
  ['Pellmoor', pellmoor, 'save_pellmoor_config', '192.168.1.50', 'Bearer token'],
  ['Graphwick', graphwick, 'save_graphwick_config', 'https://192.168.1.50:4318', 'Bearer token for Graphwick'],
])('a %s token typed again while the save is under way stays in its field and can be saved', async (_, el, save, host, token) => {
  const saving = pending<unknown>();
  await links(unsetGraphwick, hub(), { [save]: () => saving.promise });
  typeIn(input(el(), host), 'hub.lan');
  typeIn(input(el(), token), 'first');
  fireEvent.click(within(el()).getByRole('button', { name: 'Save & Restart' }));
  typeIn(input(el(), token), 'second');
  saving.resolve(null);
  await elapse();
  expect(callsOf(save)).toEqual([{ host: 'hub.lan', certPath: '', token: 'first' }]);
  expect([(input(el(), token) as HTMLInputElement).value, look(el()).save]).toEqual(['second', 'on']);
});

it('a Pellmoor host edited again after a save is not replaced by the record reloaded 3 s later', async () => {
  await links(unsetGraphwick, hub(), { save_pellmoor_config: answer(null) });
  typeIn(input(pellmoor(), '192.168.1.50'), 'hub.lan');
  typeIn(input(pellmoor(), 'Bearer token'), 'tok');
  await press(pellmoor(), 'Save & Restart');
  commands.get_pellmoor_config = answer(hub({ configured: true, host: 'hub.lan', cert_path: '/c.crt' }));
  typeIn(input(pellmoor(), '192.168.1.50'), 'other.lan');
  await elapse(3000);
  expect(callsOf('get_pellmoor_config')).toHaveLength(2);
  expect([
    (input(pellmoor(), '192.168.1.50') as HTMLInputElement).value,
    (input(pellmoor(), '~/.local/share/pellmoor/tls/pellmoor.crt') as HTMLInputElement).value,
    look(pellmoor()).save,
  ]).toEqual(['other.lan', '/c.crt', 'on']);
});

it('clearing Pellmoor leaves the block unconfigured without loading it again; a failure shows its error', async () => {
  await links(unsetGraphwick, hub({ configured: true, host: 'hub.lan' }), { clear_pellmoor_config: fail('locked') });
  await press(pellmoor(), 'Clear');
  expect(within(pellmoor()).getByText('Error: locked')).toBeTruthy();
  commands.clear_pellmoor_config = answer(null);
  await press(pellmoor(), 'Clear');
  expect(look(pellmoor())).toEqual({ heading: '', token: 'field', save: 'off', clear: false });
  expect(callsOf('get_pellmoor_config')).toHaveLength(1);
});

it('a failed Graphwick load is written to the console and does not stop the Pellmoor step', async () => {
  await links(unsetGraphwick, hub({ configured: true }), { get_graphwick_config: fail('bad file') });
  expect(consoleTexts).toEqual(['Failed to load graphwick config:']);
  expect(look(pellmoor()).heading).toBe('dot red Unreachable');
  expect(screen.getAllByText('Save & Restart').length).toBeGreaterThan(0);
});
