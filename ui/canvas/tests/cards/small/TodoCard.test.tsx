import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { TodoItem } from '../../../src/cards/small/todo/todoItem.ts';
import { press, release } from '../../board/pointer.ts';
import { canvasBackEnd, card, project, renderCanvas } from './harness.tsx';
import { todoItem } from './todoItems.ts';

afterEach(cleanup);

// Item n, whose text is its letter: td1 is "a".
const item = (n: number, fields: Partial<TodoItem> = {}) => todoItem(`td${n}`, { text: 'abcdefgh'[n - 1]!, ...fields });
const stored = (...items: TodoItem[]) => JSON.stringify(items);
const board = { cards: [card('p1', 'todo')], projects: [project('proj1', 'default'), project('proj2', 'web', { color: 'red' })] };

async function todoCard(list: string | null, answers = {}) {
  const backEnd = canvasBackEnd(board, list === null ? {} : { 'tessaly-todos-p1': list }, answers);
  const view = await renderCanvas(backEnd);
  const kept = () => JSON.parse(backEnd.kept.get('tessaly-todos-p1') ?? 'null') as TodoItem[] | null;
  return { backEnd, view, kept, writes: () => backEnd.named('page_storage_set') };
}

const rowOf = (text: string) => screen.getByText(text).closest('li')!;
const keyIn = (input: HTMLElement, text: string, key = 'Enter') => {
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key });
};
const composer = () => screen.getByPlaceholderText('add task...');

it('writes nothing before the stored list has been read, then writes it back once', async () => {
  const backEnd = canvasBackEnd(board);
  backEnd.hold('page_storage_get');
  await renderCanvas(backEnd);
  expect((composer() as HTMLInputElement).disabled).toBe(true);
  keyIn(composer(), 'typed too early');
  expect(backEnd.named('page_storage_set')).toEqual([]);

  backEnd.settle('page_storage_get').resolve(stored(item(2, { text: ' kept ' })));
  await screen.findByText('kept');
  await vi.waitFor(() =>
    expect(backEnd.named('page_storage_set')).toEqual([{ key: 'tessaly-todos-p1', value: stored(item(2, { text: 'kept' })) }]),
  );
  expect(screen.queryByText('typed too early')).toBeNull();
});

it('shows why a list could not be read and never writes over it', async () => {
  const { writes } = await todoCard(null, { page_storage_get: () => Promise.reject('storage locked') });
  await screen.findByText('The to-do list could not be read: storage locked');
  keyIn(composer(), 'lost');
  expect((composer() as HTMLInputElement).disabled).toBe(true);
  expect(writes()).toEqual([]);
});

it('adds tasks on top from Enter and "+", keeps the composer’s priority, and counts them in the title bar', async () => {
  const { kept, view } = await todoCard(null);
  await screen.findByText('no tasks — add one below');
  const dot = screen.getByTitle('priority: med');
  fireEvent.click(dot);
  expect(dot.title).toBe('priority: low');
  const tag = screen.getByPlaceholderText('@agent') as HTMLInputElement;
  fireEvent.change(tag, { target: { value: '@claude' } });
  expect(tag.value).toBe('claude');
  keyIn(composer(), '  write tests  ');
  expect((composer() as HTMLInputElement).value).toBe('');
  expect(tag.value).toBe('');
  fireEvent.change(composer(), { target: { value: 'ship' } });
  fireEvent.click(screen.getByRole('button', { name: '+' }));
  keyIn(composer(), '   ');

  await vi.waitFor(() => expect(kept()?.map(({ text, priority, agentTag }) => [text, priority, agentTag])).toEqual([
    ['ship', 'low', ''],
    ['write tests', 'low', 'claude'],
  ]));
  expect(screen.getByText('@claude')).toBeTruthy();
  const count = () => view.cardElement('p1').querySelector('.card-title-bar .todo-count');
  expect(count()?.textContent).toBe('0/2');
  fireEvent.click(screen.getByRole('checkbox', { name: 'ship' }));
  expect(count()?.textContent).toBe('1/2');
  expect(count()?.classList.contains('all-done')).toBe(false);
  fireEvent.click(screen.getByRole('checkbox', { name: 'write tests' }));
  expect(count()?.classList.contains('all-done')).toBe(true);
  await vi.waitFor(() => expect(kept()?.map((i) => i.done)).toEqual([true, true]));
});

it('edits a text in place: Enter or leaving stores it trimmed, emptied or Escape keeps the old one', async () => {
  const { kept } = await todoCard(stored(item(1, { text: 'draft' })));
  await screen.findByText('draft');
  const edit = (key: string, text: string) => {
    fireEvent.doubleClick(screen.getByText(/draft|final/));
    keyIn(screen.getByDisplayValue(/draft|final/), text, key);
  };
  edit('Enter', '   ');
  expect(screen.getByText('draft')).toBeTruthy();
  edit('Escape', 'gone');
  expect(screen.getByText('draft')).toBeTruthy();
  fireEvent.doubleClick(screen.getByText('draft'));
  const input = screen.getByDisplayValue('draft');
  fireEvent.change(input, { target: { value: ' final ' } });
  fireEvent.blur(input);
  expect(screen.getByText('final')).toBeTruthy();
  await vi.waitFor(() => expect(kept()?.[0]?.text).toBe('final'));
});

it('cycles an item’s priority and deletes it', async () => {
  const { kept } = await todoCard(stored(item(1, { priority: 'low' }), item(2)));
  await screen.findByText('a');
  const dot = within(rowOf('a')).getByTitle('priority: low (click to cycle)');
  fireEvent.click(dot);
  expect(dot.title).toBe('priority: high (click to cycle)');
  fireEvent.click(within(rowOf('b')).getByRole('button', { name: '✕' }));
  await vi.waitFor(() => expect(kept()).toEqual([item(1, { priority: 'high' })]));
});

it('moves an item by its handle within the whole list while the "done" filter hides others', async () => {
  const { kept } = await todoCard(stored(item(1, { done: true }), item(2), item(3, { done: true })));
  fireEvent.click(await screen.findByRole('button', { name: 'done' }));
  expect(screen.queryByText('b')).toBeNull();
  press(rowOf('c').querySelector('.todo-handle')!, 10, 40);
  fireEvent.pointerEnter(rowOf('a'));
  release(300, 5);
  await vi.waitFor(() => expect(kept()?.map((i) => i.text)).toEqual(['c', 'a', 'b']));
  expect(screen.getAllByRole('checkbox').map((c) => c.getAttribute('aria-label'))).toEqual(['c', 'a']);
});

it.each([
  ['"done"', 'done', 'nothing done yet'],
  ['"active"', 'active', 'no tasks — add one below'],
])('reads an empty view under %s', async (_, filter, text) => {
  await todoCard(stored(item(1, { done: filter === 'active' })));
  fireEvent.click(await screen.findByRole('button', { name: filter === 'done' ? 'active' : 'done' }));
  fireEvent.click(screen.getByRole('button', { name: filter }));
  expect(screen.getByText(text)).toBeTruthy();
});

it('tags a project from the menu, shows an unknown project as untagged, and closes the menu on a press elsewhere', async () => {
  const { kept } = await todoCard(stored(item(1, { projectId: 'gone' }), item(2, { projectId: 'proj2' })));
  const dotOf = (text: string) => rowOf(text).querySelector<HTMLElement>('.todo-project-dot')!;
  await screen.findByText('a');
  expect(dotOf('a').title).toBe('tag project');
  expect(dotOf('a').classList.contains('untagged')).toBe(true);
  expect(dotOf('b').title).toBe('web');
  expect(dotOf('b').style.getPropertyValue('--dot')).toBe('var(--danger)');

  fireEvent.click(dotOf('a'));
  const menu = screen.getByRole('menu');
  expect(within(menu).getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['none', 'default', 'web']);
  fireEvent.click(within(menu).getByRole('menuitem', { name: 'default' }));
  expect(screen.queryByRole('menu')).toBeNull();
  expect(dotOf('a').title).toBe('default');

  fireEvent.click(dotOf('b'));
  fireEvent.pointerDown(screen.getByRole('button', { name: 'all' }));
  expect(screen.queryByRole('menu')).toBeNull();
  await vi.waitFor(() => expect(kept()?.map((i) => i.projectId)).toEqual(['proj1', 'proj2']));
});

it('keeps each card’s list under its own key', async () => {
  const backEnd = canvasBackEnd(
    { cards: [card('p1', 'todo'), card('p2', 'todo', { x: 800 })] },
    { 'tessaly-todos-p1': stored(item(4, { text: 'first' })), 'tessaly-todos-p2': stored(item(5, { text: 'second' })) },
  );
  const view = await renderCanvas(backEnd);
  const inCard = (id: string) => within(view.cardElement(id));
  await inCard('p1').findByText('first');
  await inCard('p2').findByText('second');
  keyIn(inCard('p2').getByPlaceholderText('add task...'), 'more');
  await vi.waitFor(() => expect(JSON.parse(backEnd.kept.get('tessaly-todos-p2')!)).toHaveLength(2));
  const added = (JSON.parse(backEnd.kept.get('tessaly-todos-p2')!) as TodoItem[])[0]!;
  expect(Number(added.id.slice(2))).toBeGreaterThan(5);
  expect(JSON.parse(backEnd.kept.get('tessaly-todos-p1')!)).toEqual([item(4, { text: 'first' })]);
});

it('says so when a change could not be kept, and keeps it on screen', async () => {
  await todoCard(null, { page_storage_set: () => Promise.reject('read-only') });
  keyIn(await screen.findByPlaceholderText('add task...'), 'still here');
  await screen.findByText('The to-do list could not be kept: read-only');
  expect(screen.getByText('still here')).toBeTruthy();
});
