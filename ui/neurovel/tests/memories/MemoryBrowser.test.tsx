import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { MemoryBrowser } from '../../src/memories/MemoryBrowser.tsx';
import { answer, callsOf, fail, pending, resetBridge, type Answer } from '../bridge-double.ts';
import { many, memory, pagesOf } from './fixtures.ts';

vi.mock('../../src/memories/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const show = async (answers: Record<string, Answer> = {}) => {
  resetBridge({
    get_memories: pagesOf(many(3)),
    get_projects: answer({ projects: ['zeta', 'Alpha'] }),
    delete_memory: answer({}),
    ...answers,
  });
  render(<MemoryBrowser />);
  await wait(0);
};
const rows = () => [...document.querySelectorAll('.browser-row')];
const row = (id: string) => rows().find((r) => r.querySelector(`[aria-label="Select ${id}"]`))!;
const checkRow = (id: string) => fireEvent.click(row(id).querySelector('.browser-check')!);
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const maybe = (name: string | RegExp) => screen.queryByRole('button', { name });
const selectAll = () => screen.getByTitle('Select all on page') as HTMLInputElement;
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const pane = () => text('.detail-pane .mono.detail-id');
const queries = () => callsOf('get_memories');

it('shows an empty result: the text, 0 memories, page 1 / 1 with both buttons off', async () => {
  await show({ get_memories: answer({ items: [], total: 0 }) });
  expect(text('.browser-empty')).toBe('No memories match your filters.');
  expect(text('.browser-count')).toBe('0 memories');
  expect(text('.page-indicator')).toBe('1 / 1');
  expect([button('‹ Prev').disabled, button('Next ›').disabled]).toEqual([true, true]);
  fireEvent.click(selectAll());
  expect(selectAll().checked).toBe(false);
});

it.each([
  { total: 1, count: '1 memories' },
  { total: 1234, count: '1,234 memories' },
])('counts $total as "$count"', async ({ total, count }) => {
  await show({ get_memories: answer({ items: [memory('a')], total }) });
  expect(text('.browser-count')).toBe(count);
});

it('offers the projects as received, all six kinds as chips, and sends filters from the first page', async () => {
  await show({ get_memories: pagesOf(many(250)) });
  expect(text('.browser-count')).toBe('250 memories');
  fireEvent.click(button('Next ›'));
  await wait(0);
  expect(text('.page-indicator')).toBe('2 / 3');
  const project = screen.getByLabelText('Project') as HTMLSelectElement;
  expect([...project.options].map((o) => o.textContent)).toEqual(['All Projects', 'zeta', 'Alpha']);
  expect([...document.querySelectorAll('.chip')].map((c) => c.textContent)).toEqual([
    'all', 'decision', 'note', 'file_edit', 'session_summary', 'tool_call', 'error',
  ]);
  fireEvent.click(button('error'));
  await wait(0);
  expect(button('error').className).toBe('chip active');
  fireEvent.change(project, { target: { value: 'Alpha' } });
  await wait(0);
  fireEvent.click(screen.getByLabelText('Include superseded'));
  await wait(0);
  expect(queries()).toEqual([
    { limit: 100, offset: 0 },
    { limit: 100, offset: 100 },
    { limit: 100, offset: 0, memoryType: 'error' },
    { limit: 100, offset: 0, memoryType: 'error', project: 'Alpha' },
    { limit: 100, offset: 0, memoryType: 'error', project: 'Alpha', includeSuperseded: true },
  ]);
  expect(callsOf('get_projects')).toHaveLength(1);
});

it('offers only "All Projects" when the projects fail, and logs a failed fetch', async () => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  await show({ get_projects: fail('down'), get_memories: fail('down') });
  expect([...(screen.getByLabelText('Project') as HTMLSelectElement).options]).toHaveLength(1);
  expect(text('.browser-count')).toBe('0 memories');
  expect(screen.getByRole('alert').textContent).toBe('The memories could not be listed: down');
  expect(log).toHaveBeenCalledWith('fetch failed', 'down');
});

it('clears the search with its button, applied after the same delay', async () => {
  await show();
  const field = screen.getByPlaceholderText('Search content…');
  expect(maybe('✕')).toBeNull();
  fireEvent.change(field, { target: { value: 'pg' } });
  await wait(300);
  expect(queries().at(-1)).toEqual({ limit: 100, offset: 0, search: 'pg' });
  fireEvent.click(button('✕'));
  expect((field as HTMLInputElement).value).toBe('');
  await wait(299);
  expect(queries()).toHaveLength(2);
  await wait(1);
  expect(queries().at(-1)).toEqual({ limit: 100, offset: 0 });
});

it('cuts previews beyond 160 characters and shows the last two parts of the path', async () => {
  await show({
    get_memories: pagesOf([
      memory('a', { content: 'a'.repeat(160), source_file: 'main.cpp' }),
      memory('b', { content: 'b'.repeat(161), source_file: '/a/b/c' }),
      memory('c', { tags: ['t'] }),
      memory('d'),
    ]),
  });
  expect([...document.querySelectorAll('.memory-preview')].map((p) => p.textContent?.length)).toEqual([160, 161, 12, 12]);
  expect(text('.browser-row:nth-child(2) .memory-preview')?.endsWith('b…')).toBe(true);
  expect([...document.querySelectorAll('.browser-path')].map((p) => p.textContent)).toEqual(['main.cpp', 'b/c']);
  expect(rows().map((r) => r.querySelector('.memory-meta') !== null)).toEqual([true, true, true, false]);
});

it('ticks select-all for a whole page, shows it mixed for part of one, and empties the set on another page', async () => {
  await show({ get_memories: pagesOf(many(103)) });
  checkRow('m2');
  expect([selectAll().checked, selectAll().indeterminate]).toEqual([false, true]);
  expect(pane()).toBeNull();
  fireEvent.click(selectAll());
  expect([selectAll().checked, selectAll().indeterminate]).toEqual([true, false]);
  expect(button('Delete 100 selected')).toBeDefined();
  fireEvent.click(selectAll());
  expect(maybe(/selected/)).toBeNull();
  checkRow('m1');
  fireEvent.click(button('Next ›'));
  await wait(0);
  expect(maybe(/selected/)).toBeNull();
  expect(selectAll().checked).toBe(false);
});

it('opens a memory in the pane with its fields and links, and closes it on a second click', async () => {
  await show({
    get_memories: pagesOf([
      memory('aaaaaaaa-1', { superseded_by: 'bbbbbbbb-2', project: 'p', session_id: 's1', tags: ['t'], source_file: '/x/y' }),
      memory('bbbbbbbb-2', { supersedes: 'aaaaaaaa-1' }),
      memory('c', { supersedes: 'gone-from-this-page' }),
    ]),
  });
  fireEvent.click(row('aaaaaaaa-1'));
  expect(row('aaaaaaaa-1').className).toBe('browser-row open superseded');
  expect([...document.querySelectorAll('.detail-label')].map((l) => l.textContent)).toEqual([
    'Project', 'Created', 'File', 'Session', 'Tags', 'Superseded by', 'ID',
  ]);
  const field = (label: string) =>
    [...document.querySelectorAll('.detail-field')].find((f) => f.firstChild?.textContent === label)?.lastChild?.textContent;
  expect(field('Created')).toBe('Jan 5, 2026, 3:07 PM');
  expect(field('File')).toBe('/x/y');
  expect(text('.badge-superseded')).toBe('superseded');
  fireEvent.click(button('bbbbbbbb…'));
  expect(pane()).toBe('bbbbbbbb-2');
  fireEvent.click(row('c'));
  expect(pane()).toBe('c');
  fireEvent.click(button('gone-fro…'));
  expect(pane()).toBeNull();
  fireEvent.click(row('c'));
  fireEvent.click(row('c'));
  expect(pane()).toBeNull();
});

it('deletes the open memory behind its own confirmation, which waits while another is shown', async () => {
  const deletion = pending<unknown>();
  await show({ get_memories: pagesOf(many(3)), delete_memory: () => deletion.promise });
  fireEvent.click(row('m1'));
  fireEvent.click(button('Delete'));
  expect(text('.detail-confirm')).toBe('Delete this memory?');
  fireEvent.click(row('m2'));
  expect(maybe('Confirm Delete')).toBeNull();
  fireEvent.click(row('m1'));
  fireEvent.click(button('Confirm Delete'));
  await wait(0);
  expect([button('Deleting…').disabled, button('Cancel').disabled]).toEqual([true, true]);
  deletion.resolve({});
  await wait(0);
  expect(callsOf('delete_memory')).toEqual([{ id: 'm1' }]);
  expect(pane()).toBeNull();
  expect(queries()).toHaveLength(2);
});

it('keeps the pane and its confirmation when a deletion fails', async () => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  await show({ delete_memory: fail('locked') });
  fireEvent.click(row('m1'));
  fireEvent.click(button('Delete'));
  fireEvent.click(button('Confirm Delete'));
  await wait(0);
  expect(log).toHaveBeenCalledWith('delete failed', 'locked');
  expect(pane()).toBe('m1');
  expect(button('Confirm Delete').disabled).toBe(false);
  expect(queries()).toHaveLength(1);
});

it.each([
  { name: 'with the open memory among them', open: 'm2', after: null },
  { name: 'without the open memory', open: 'm4', after: 'm4' },
])('deletes the checked memories one at a time in checking order, $name', async ({ open, after }) => {
  let all = many(5);
  await show({
    get_memories: (args) => pagesOf(all)(args),
    delete_memory: (args) => {
      all = all.filter((m) => m.id !== args?.id);
      return Promise.resolve({});
    },
  });
  fireEvent.click(row(open));
  checkRow('m3');
  checkRow('m2');
  fireEvent.click(button('Delete 2 selected'));
  expect(text('.bulk-confirm')).toContain('Delete 2 memories?');
  fireEvent.click(button('Confirm'));
  await wait(0);
  expect(callsOf('delete_memory')).toEqual([{ id: 'm3' }, { id: 'm2' }]);
  expect(pane()).toBe(after);
  expect(rows()).toHaveLength(3);
  checkRow('m1');
  expect(maybe('Delete 1 selected')).not.toBeNull();
});

it('stops a bulk deletion at the first failure, keeping set, confirmation and rows', async () => {
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  const first = pending<unknown>();
  await show({ delete_memory: (args) => (args?.id === 'm1' ? first.promise : Promise.reject('locked')) });
  checkRow('m1');
  checkRow('m2');
  checkRow('m3');
  fireEvent.click(button('Delete 3 selected'));
  fireEvent.click(button('Confirm'));
  await wait(0);
  expect(callsOf('delete_memory')).toEqual([{ id: 'm1' }]);
  expect(button('Deleting…').disabled).toBe(true);
  first.resolve({});
  await wait(0);
  expect(callsOf('delete_memory')).toEqual([{ id: 'm1' }, { id: 'm2' }]);
  expect(log).toHaveBeenCalledWith('bulk delete failed', 'locked');
  expect(text('.bulk-confirm')).toContain('Delete 3 memories?');
  expect(button('Confirm').disabled).toBe(false);
  expect(queries()).toHaveLength(1);
  fireEvent.click(button('Cancel'));
  expect(button('Delete 3 selected')).toBeDefined();
});
