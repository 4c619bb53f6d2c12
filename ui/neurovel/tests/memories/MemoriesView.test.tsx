import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { MemoriesView } from '../../src/memories/MemoriesView.tsx';
import { answer, callsOf, fail, pending, resetBridge, type Answer } from '../bridge-double.ts';
import { many, memory, pagesOf } from './fixtures.ts';

vi.mock('../../src/memories/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));

beforeEach(() => {
  vi.useFakeTimers();
  resetBridge({ get_memories: pagesOf(many(3)), delete_memory: answer({ deleted: true }) });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const show = async (answers: Record<string, Answer> = {}) => {
  resetBridge({ get_memories: pagesOf(many(3)), delete_memory: answer({}), ...answers });
  const view = render(<MemoriesView />);
  await wait(0);
  return view;
};
const rows = () => [...document.querySelectorAll('.memory-row')];
const previews = () => [...document.querySelectorAll('.memory-preview')].map((p) => p.textContent);
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const footer = () => document.querySelector('.memories-footer')?.textContent ?? null;
const select = (label: string) => screen.getByLabelText(label) as HTMLSelectElement;
const queries = () => callsOf('get_memories');

it('shows the empty state without a footer, with the spinner until the answer', async () => {
  const list = pending<unknown>();
  resetBridge({ get_memories: () => list.promise });
  render(<MemoriesView />);
  expect(document.querySelector('.loader')).not.toBeNull();
  list.resolve({ items: [], total: 0 });
  await wait(0);
  expect(document.querySelector('.loader')).toBeNull();
  expect(document.body.textContent).toContain('No memories yet.');
  expect(document.body.textContent).toContain('Claude Code will start capturing automatically once the hook is installed.');
  expect(footer()).toBeNull();
});

it.each([
  { total: 50, at: 0, text: 'Showing 1–50 of 50Prev1 / 1Next', prev: true, next: true },
  { total: 51, at: 0, text: 'Showing 1–50 of 51Prev1 / 2Next', prev: true, next: false },
  { total: 51, at: 1, text: 'Showing 51–51 of 51Prev2 / 2Next', prev: false, next: true },
  { total: 120, at: 1, text: 'Showing 51–100 of 120Prev2 / 3Next', prev: false, next: false },
])('pages 50 at a time: $total in all, after $at clicks on Next', async ({ total, at, text, prev, next }) => {
  await show({ get_memories: pagesOf(many(total)) });
  for (let i = 0; i < at; i++) {
    fireEvent.click(button('Next'));
    await wait(0);
  }
  expect(footer()).toBe(text);
  expect([button('Prev').disabled, button('Next').disabled]).toEqual([prev, next]);
  expect(queries().map((q) => q?.offset)).toEqual(Array.from({ length: at + 1 }, (_, i) => i * 50));
  expect(queries()[0]).toEqual({ limit: 50, offset: 0 });
});

it('sends each filter only when chosen, and goes back to the first page with it', async () => {
  await show({ get_memories: pagesOf([...many(60).map((m, i) => ({ ...m, project: i % 2 ? 'zeta' : 'Alpha' }))]) });
  fireEvent.click(button('Next'));
  await wait(0);
  expect([...select('Project').options].map((o) => o.textContent)).toEqual(['All Projects', 'Alpha', 'zeta']);
  expect([...select('Type').options].map((o) => o.value)).toEqual(['all', 'decision', 'note', 'file_edit', 'session_summary', 'tool_call']);
  fireEvent.change(select('Project'), { target: { value: 'zeta' } });
  await wait(0);
  fireEvent.change(select('Type'), { target: { value: 'decision' } });
  await wait(0);
  fireEvent.click(button('OFF'));
  await wait(0);
  expect(button('ON').className).toBe('superseded-toggle on');
  expect(queries().slice(1)).toEqual([
    { limit: 50, offset: 50 },
    { limit: 50, offset: 0, project: 'zeta' },
    { limit: 50, offset: 0, project: 'zeta', memoryType: 'decision' },
    { limit: 50, offset: 0, project: 'zeta', memoryType: 'decision', includeSuperseded: true },
  ]);
});

it('searches 300 ms after the last keystroke, as typed, from the first page', async () => {
  await show({ get_memories: pagesOf(many(60)) });
  fireEvent.click(button('Next'));
  await wait(0);
  const field = screen.getByPlaceholderText('Search memories...');
  for (const text of ['a', 'ab', ' ab ']) {
    fireEvent.change(field, { target: { value: text } });
    await wait(200);
  }
  expect(queries()).toHaveLength(2);
  await wait(100);
  expect(queries().slice(2)).toEqual([{ limit: 50, offset: 0, search: ' ab ' }]);
  fireEvent.change(field, { target: { value: '' } });
  await wait(300);
  expect(queries().slice(3)).toEqual([{ limit: 50, offset: 0 }]);
});

it.each([
  { name: 'fails', reply: fail('server down'), logged: 'server down', why: 'server down' },
  { name: 'comes without its list', reply: answer({ error: 'bad filter' }), logged: { error: 'bad filter' }, why: 'bad filter' },
])('shows the empty state when a fetch $name, and says why on the page and the console', async ({ reply, logged, why }) => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  await show({ get_memories: reply });
  expect(rows()).toHaveLength(0);
  expect(document.body.textContent).toContain('No memories yet.');
  expect(screen.getByRole('alert').textContent).toBe(`The memories could not be listed: ${why}`);
  expect(log).toHaveBeenCalledWith('Failed to fetch memories:', logged);
});

it('cuts a preview beyond 120 characters and shows it whole when expanded, with project and tags', async () => {
  const long = 'x'.repeat(121);
  await show({
    get_memories: pagesOf([
      memory('a', { content: 'y'.repeat(120), project: 'p', tags: ['t1', 't2'] }),
      memory('b', { content: long, project: 'p', tags: ['t1'] }),
      memory('c', { content: 'no project', tags: ['lonely'] }),
    ]),
  });
  expect(previews()).toEqual(['y'.repeat(120), 'x'.repeat(120) + '...', 'no project']);
  fireEvent.click(rows()[1]);
  fireEvent.click(rows()[2]);
  expect(previews()[1]).toBe(long);
  expect(rows()[1].querySelector('.memory-meta')?.textContent).toBe('Project: p t1');
  expect(rows()[2].querySelector('.memory-meta')).toBeNull();
  fireEvent.click(rows()[1]);
  expect(previews()[1]).toBe('x'.repeat(120) + '...');
});

it('keeps rows open across fetches, and draws superseded ones apart', async () => {
  await show({ get_memories: pagesOf([memory('a'), memory('b', { superseded_by: 'a' })]) });
  fireEvent.click(rows()[0]);
  fireEvent.change(select('Type'), { target: { value: 'note' } });
  await wait(0);
  expect(rows()[0].className).toBe('memory-row expanded');
  expect(rows()[1].className).toBe('memory-row superseded');
  expect(document.querySelector('.memory-date')!.textContent).toBe('Jan 5');
});

it('deletes after the confirmation, with the row marked meanwhile, then fetches the same page again', async () => {
  const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
  const deletion = pending<unknown>();
  await show({ get_memories: pagesOf(many(60)), delete_memory: () => deletion.promise });
  fireEvent.click(button('Next'));
  await wait(0);
  const remove = () => rows()[0].querySelector('.memory-delete') as HTMLButtonElement;
  fireEvent.click(remove());
  expect(confirm).toHaveBeenCalledWith('Delete this memory? This cannot be undone.');
  expect(callsOf('delete_memory')).toHaveLength(0);
  expect(rows()[0].className).toBe('memory-row');

  confirm.mockReturnValue(true);
  fireEvent.click(remove());
  await wait(0);
  expect([remove().textContent, remove().disabled]).toEqual(['...', true]);
  expect((rows()[1].querySelector('.memory-delete') as HTMLButtonElement).disabled).toBe(false);
  deletion.resolve({});
  await wait(0);
  expect(callsOf('delete_memory')).toEqual([{ id: 'm51' }]);
  expect(queries().map((q) => q?.offset)).toEqual([0, 50, 50]);
  expect([remove().textContent, remove().disabled]).toEqual(['X', false]);
});

// A failure, or the server's error body passed through as the answer, is no deletion.
it.each([
  { name: 'a failure', reply: fail('gone') },
  { name: 'an error body', reply: answer({ error: 'gone' }) },
])('shows $name of a deletion and does not fetch again', async ({ reply }) => {
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  await show({ delete_memory: reply });
  fireEvent.click(rows()[0].querySelector('.memory-delete')!);
  await wait(0);
  expect(log).toHaveBeenCalledWith('Failed to delete memory:', 'gone');
  expect(screen.getByRole('alert').textContent).toBe('The memory was not deleted: gone');
  expect(queries()).toHaveLength(1);
  expect(rows()[0].querySelector('.memory-delete')!.textContent).toBe('X');
});

it('opens the browser window without waiting', async () => {
  await show({ open_memory_browser: fail('no window') });
  fireEvent.click(button('Open Browser ↗'));
  await wait(0);
  expect(callsOf('open_memory_browser')).toHaveLength(1);
});
