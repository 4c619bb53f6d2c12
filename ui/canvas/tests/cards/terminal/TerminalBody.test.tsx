import { act, cleanup, createEvent, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { TerminalBody } from '../../../src/cards/terminal/TerminalBody.tsx';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { installBrowserStandIns } from './browser.ts';
import { renderFace, terminalCard } from './harness.tsx';

beforeEach(() => {
  installBrowserStandIns();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'queueMicrotask'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
const utf8 = (text: string) => Array.from(new TextEncoder().encode(text));
const settle = () => act(() => vi.advanceTimersByTimeAsync(20));
const bracketedOn = '\x1b[?2004h';

async function body(backEnd = fakeBackEnd()) {
  const view = renderFace(TerminalBody, terminalCard(), { backEnd });
  await settle();
  backEnd.emit('pty-output-p1', b64('first line\r\nsecond'));
  await settle();
  const surface = view.container.querySelector<HTMLElement>('.terminal-card-body')!;
  const rows = () => [...view.container.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent!.trimEnd()).filter(Boolean);
  return { ...view, surface, rows, textarea: view.container.querySelector('textarea')! };
}

it('asks for the native menu on a secondary click, instead of the browser’s', async () => {
  const { backEnd, surface } = await body();
  const click = createEvent.contextMenu(surface);
  fireEvent(surface, click);
  expect(click.defaultPrevented).toBe(true);
  expect(backEnd.named('show_terminal_context_menu')).toEqual([{ paneId: 'p1', selection: '' }]);
});

it.each<[string, unknown, boolean, string, string | null]>([
  ['this pane', { pane_id: 'p1', text: 'ls -la' }, false, 'ls -la', 'p1'],
  ['this pane while the shell asks for bracketed paste', { pane_id: 'p1', text: 'a\nb' }, true, '\x1b[200~a\nb\x1b[201~', 'p1'],
  ['another pane', { pane_id: 'p2', text: 'ls -la' }, false, '', null],
  ['a payload without text', { pane_id: 'p1' }, false, '', null],
])('the menu’s paste for %s', async (_, payload, bracketed, typed, focused) => {
  const { backEnd, textarea } = await body();
  if (bracketed) backEnd.emit('pty-output-p1', b64(bracketedOn));
  await settle();
  backEnd.emit('terminal:paste', payload);
  await settle();
  expect(backEnd.named('write_pane')).toEqual(typed ? [{ id: 'p1', data: utf8(typed) }] : []);
  expect(document.activeElement === textarea).toBe(focused !== null);
});

it.each<[string, unknown, string[]]>([
  ['this pane’s clear empties its screen but the cursor’s line', { pane_id: 'p1' }, ['second']],
  ['another pane’s clear changes nothing', { pane_id: 'p2' }, ['first line', 'second']],
])('%s', async (_, payload, rows) => {
  const { backEnd, rows: shown } = await body();
  backEnd.emit('terminal:clear', payload);
  await settle();
  expect(shown()).toEqual(rows);
  expect(backEnd.named('write_pane')).toEqual([]);
});

it('takes the keyboard from the terminal when the card is turned', async () => {
  const { textarea, redraw } = await body();
  textarea.focus();
  redraw(terminalCard({ flipped: true }));
  expect(document.activeElement).not.toBe(textarea);
});

it('shows the drop hint while files are over the body, through enters and leaves of its children', async () => {
  const { surface } = await body();
  const hint = () => screen.queryByText('drop to attach');
  fireEvent.dragEnter(surface);
  fireEvent.dragEnter(surface.querySelector('.xterm')!);
  fireEvent.dragLeave(surface);
  expect(hint()).not.toBeNull();
  expect(screen.getByText('🖼')).toBeTruthy();
  const over = createEvent.dragOver(surface, { dataTransfer: { dropEffect: 'none' } });
  fireEvent(surface, over);
  expect(over.defaultPrevented).toBe(true);
  expect((over as DragEvent).dataTransfer!.dropEffect).toBe('copy');
  fireEvent.dragLeave(surface);
  expect(hint()).toBeNull();
  fireEvent.dragEnter(surface);
  fireEvent.dragEnter(surface);
  const drop = createEvent.drop(surface);
  fireEvent(surface, drop);
  expect(drop.defaultPrevented).toBe(true);
  expect(hint()).toBeNull();
});
