import { Terminal } from '@xterm/xterm';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { showPaneMenu } from '../../../src/cards/terminal/paneMenu.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { installBrowserStandIns } from './browser.ts';

beforeEach(installBrowserStandIns);
afterEach(() => vi.restoreAllMocks());

async function terminalWith(text: string) {
  const terminal = new Terminal();
  terminal.open(document.body.appendChild(document.createElement('div')));
  await new Promise<void>((done) => terminal.write(text, done));
  return terminal;
}

it.each<[string, (t: Terminal) => void, string]>([
  ['the selected text', (t) => t.select(0, 1, 5), 'hello'],
  ['empty text with nothing selected', () => {}, ''],
])('asks for the menu with %s', async (_, select, selection) => {
  const backEnd = fakeBackEnd();
  const terminal = await terminalWith('$ echo\r\nhello world');
  select(terminal);
  showPaneMenu(backEnd.invoke, 'p1', terminal, '[terminal_menu]');
  expect(backEnd.named('show_terminal_context_menu')).toEqual([{ paneId: 'p1', selection }]);
  terminal.dispose();
});

it('logs a refused menu under the given prefix', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  const backEnd = fakeBackEnd({ show_terminal_context_menu: async () => Promise.reject('no main thread') });
  showPaneMenu(backEnd.invoke, 'p1', null, '[terminal_menu]');
  await vi.waitFor(() => expect(logged).toHaveBeenCalled());
  expect(logged.mock.calls[0]![0]).toMatch(/^\[terminal_menu\] /);
  expect(logged.mock.calls[0]).toContain('no main thread');
});
