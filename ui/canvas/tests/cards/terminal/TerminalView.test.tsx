import { act, cleanup } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { TerminalView, type TerminalHandle } from '../../../src/cards/terminal/TerminalView.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { installBrowserStandIns, observing, resizeAll } from './browser.ts';
import { renderFace, terminalCard } from './harness.tsx';

beforeEach(() => {
  installBrowserStandIns();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'queueMicrotask'] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const utf8 = (text: string) => Array.from(new TextEncoder().encode(text));

function mount(backEnd = fakeBackEnd(), onOutput = vi.fn()) {
  const handles: (TerminalHandle | null)[] = [];
  const view = renderFace(
    ({ card }) => <TerminalView paneId={card.id} onOutput={onOutput} onHandle={(h) => handles.push(h)} />,
    terminalCard(),
    { backEnd },
  );
  return { ...view, handles, terminal: () => handles[0]!.terminal, onOutput };
}

// Lets the bridge's answers and the emulator's write queue run.
const settle = () => act(() => vi.advanceTimersByTimeAsync(20));
const row = (h: TerminalHandle, n: number) => h.terminal.buffer.active.getLine(n)!.translateToString(true);

it.each<[string, (args?: Record<string, unknown>) => Promise<unknown>, string[], string]>([
  ['an empty buffer creates the pane', async () => '', ['get_pane_buffer', 'create_pane'], ''],
  ['no answer creates the pane', async () => null, ['get_pane_buffer', 'create_pane'], ''],
  ['a failed read creates the pane', async () => Promise.reject(new Error('gone')), ['get_pane_buffer', 'create_pane'], ''],
  ['a buffer that is not Base64 creates the pane', async () => '%%%', ['get_pane_buffer', 'create_pane'], ''],
  ['a running pane is replayed, not created', async () => b64(utf8('$ echo hi\r\nhi')), ['get_pane_buffer'], 'hi'],
])('on the first frame %s', async (_, buffer, commands, secondRow) => {
  const backEnd = fakeBackEnd({ get_pane_buffer: buffer });
  const { handles } = mount(backEnd);
  expect(backEnd.commands()).toEqual([]);
  await settle();
  expect(backEnd.commands().filter((c) => c !== 'resize_pane')).toEqual(commands);
  expect(backEnd.named('get_pane_buffer')).toEqual([{ id: 'p1' }]);
  if (commands.includes('create_pane')) {
    const { rows, cols } = handles[0]!.terminal;
    expect(backEnd.named('create_pane')).toEqual([{ id: 'p1', rows, cols }]);
  }
  expect(row(handles[0]!, 1)).toBe(secondRow);
});

it('writes output split inside a character as the character, and reports every chunk', async () => {
  const { backEnd, handles, onOutput } = mount();
  await settle();
  const bytes = utf8('ok é ✓');
  for (const chunk of [bytes.slice(0, 4), bytes.slice(4, 7), bytes.slice(7)]) backEnd.emit('pty-output-p1', b64(chunk));
  await settle();
  expect(row(handles[0]!, 0)).toBe('ok é ✓');
  expect(onOutput).toHaveBeenCalledTimes(3);
});

it('sends what the emulator produces as UTF-8 bytes', async () => {
  const { backEnd, terminal } = mount();
  await settle();
  terminal().input('é\r');
  expect(backEnd.named('write_pane')).toEqual([{ id: 'p1', data: utf8('é\r') }]);
});

it('fits and sends the size on every change of the container', async () => {
  const { backEnd, terminal } = mount();
  await settle();
  const before = backEnd.named('resize_pane').length;
  resizeAll();
  resizeAll();
  const { rows, cols } = terminal();
  expect(backEnd.named('resize_pane').slice(before)).toEqual([
    { id: 'p1', rows, cols },
    { id: 'p1', rows, cols },
  ]);
});

it('pastes the event text once, before an Enter pressed meanwhile', async () => {
  const backEnd = fakeBackEnd();
  const { container } = mount(backEnd);
  await settle();
  backEnd.hold('write_pane');
  const textarea = container.querySelector('textarea')!;
  const paste = Object.assign(new Event('paste', { bubbles: true, cancelable: true }), {
    clipboardData: { getData: (type: string) => (type === 'text/plain' ? 'echo one\necho two' : '') },
  });
  textarea.dispatchEvent(paste);
  const enter = new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true, cancelable: true });
  textarea.dispatchEvent(enter);
  expect(paste.defaultPrevented && enter.defaultPrevented).toBe(true);
  expect(backEnd.named('write_pane')).toEqual([{ id: 'p1', data: utf8('echo one\necho two') }]);
  backEnd.settle('write_pane').resolve(null);
  await settle();
  expect(backEnd.named('write_pane').slice(1)).toEqual([{ id: 'p1', data: [13] }]);
});

it('pastes the clipboard through the back end on Ctrl+Shift+V', async () => {
  const backEnd = fakeBackEnd({ clipboard_read_text: async () => 'ls' });
  const { container } = mount(backEnd);
  await settle();
  const key = new KeyboardEvent('keydown', { key: 'V', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
  container.querySelector('textarea')!.dispatchEvent(key);
  await settle();
  expect(key.defaultPrevented).toBe(true);
  expect(backEnd.named('write_pane')).toEqual([{ id: 'p1', data: utf8('ls') }]);
});

it('going away before the first frame asks nothing, stops listening and observing, and hands back null', async () => {
  const { backEnd, handles, unmount } = mount();
  expect(backEnd.listening()).toEqual(['pty-output-p1']);
  unmount();
  await settle();
  backEnd.emit('pty-output-p1', b64(utf8('late')));
  expect(backEnd.commands()).toEqual([]);
  expect(backEnd.listening()).toEqual([]);
  expect(observing()).toBe(0);
  expect(handles.at(-1)).toBeNull();
});

it('creates no pane when it goes away while the buffer is read', async () => {
  const backEnd = fakeBackEnd();
  backEnd.hold('get_pane_buffer');
  const { unmount } = mount(backEnd);
  await settle();
  unmount();
  backEnd.settle('get_pane_buffer').resolve('');
  await settle();
  expect(backEnd.commands()).not.toContain('create_pane');
});
