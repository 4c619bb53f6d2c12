import { describe, expect, it } from 'vitest';
import { createTodoIds } from '../../../src/cards/small/todo/todoIds.ts';
import { readTodoList, type TodoItem } from '../../../src/cards/small/todo/todoItem.ts';
import * as list from '../../../src/cards/small/todo/todoList.ts';
import { todoItem } from './todoItems.ts';

const item = todoItem;
const ids = (items: TodoItem[]) => items.map((i) => i.id);

describe('moving an item', () => {
  const abcd = ['a', 'b', 'c', 'd'].map((id) => item(id));
  it.each([
    ['down: after the other item', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['up: before the other item', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['to the end', 'a', 'd', ['b', 'c', 'd', 'a']],
    ['to the top', 'c', 'a', ['c', 'a', 'b', 'd']],
    ['onto its neighbour below', 'b', 'c', ['a', 'c', 'b', 'd']],
    ['onto itself: nowhere', 'b', 'b', ['a', 'b', 'c', 'd']],
    ['onto an item that is gone: nowhere', 'b', 'x', ['a', 'b', 'c', 'd']],
  ])('%s', (_, moved, onto, expected) => {
    expect(ids(list.moveItem(abcd, moved, onto))).toEqual(expected);
  });

  it('counts indices in the whole list while the filter hides items', () => {
    // "done" shows b and d only; d moved onto b passes over the hidden c.
    const mixed = [item('a'), item('b', { done: true }), item('c'), item('d', { done: true })];
    expect(ids(list.shownItems(mixed, 'done'))).toEqual(['b', 'd']);
    const moved = list.moveItem(mixed, 'd', 'b');
    expect(ids(moved)).toEqual(['a', 'd', 'b', 'c']);
    expect(ids(list.shownItems(moved, 'done'))).toEqual(['d', 'b']);
    expect(ids(list.shownItems(moved, 'active'))).toEqual(['a', 'c']);
  });
});

describe('changing items', () => {
  const draft = { text: '  ship it ', priority: 'high' as const, agentTag: ' @claude ' };

  it('puts a new item on top with the trimmed text and tag, and its own id', () => {
    const taken: string[] = [];
    const next = () => {
      taken.push(`td${taken.length + 9}`);
      return taken.at(-1)!;
    };
    const added = list.addItem([item('td1')], draft, next, 1234);
    expect(added).toEqual([
      { id: 'td9', text: 'ship it', done: false, priority: 'high', projectId: '', agentTag: 'claude', createdAt: 1234 },
      item('td1'),
    ]);
    // An empty text adds nothing and takes no id.
    const same = [item('td1')];
    expect(list.addItem(same, { ...draft, text: '   ' }, next, 1)).toBe(same);
    expect(taken).toEqual(['td9']);
  });

  it.each<[string, (l: TodoItem[]) => TodoItem[], Partial<TodoItem>]>([
    ['an edit stores the trimmed text', (l: TodoItem[]) => list.editText(l, 'a', '  new  '), { text: 'new' }],
    ['the priority steps from med to low', (l: TodoItem[]) => list.cyclePriority(l, 'a'), { priority: 'low' }],
    ['the check box toggles done', (l: TodoItem[]) => list.toggleDone(l, 'a'), { done: true }],
    ['a project is set', (l: TodoItem[]) => list.setProject(l, 'a', 'proj2'), { projectId: 'proj2' }],
  ])('%s', (_, change, expected) => {
    expect(change([item('a'), item('b')])).toEqual([item('a', expected), item('b')]);
  });

  it('steps the priority round from high back to high', () => {
    let l = [item('a', { priority: 'high' })];
    const seen = [];
    for (let i = 0; i < 3; ++i) {
      l = list.cyclePriority(l, 'a');
      seen.push(l[0]!.priority);
    }
    expect(seen).toEqual(['med', 'low', 'high']);
  });

  it.each([
    ['an emptied edit', (l: TodoItem[]) => list.editText(l, 'a', '   ')],
    ['an edit to the same text', (l: TodoItem[]) => list.editText(l, 'a', ' a ')],
    ['the project it has', (l: TodoItem[]) => list.setProject(l, 'a', '')],
    ['deleting an item that is gone', (l: TodoItem[]) => list.removeItem(l, 'x')],
    ['toggling an item that is gone', (l: TodoItem[]) => list.toggleDone(l, 'x')],
  ])('answers the same list for %s', (_, change) => {
    const l = [item('a')];
    expect(change(l)).toBe(l);
  });
});

describe('reading a stored list', () => {
  it.each([
    ['nothing stored', null],
    ['a text that is not JSON', '[{"id":'],
    ['an object', '{"id":"td1","text":"x"}'],
    ['a number', '42'],
  ])('reads %s as an empty list', (_, stored) => {
    expect(readTodoList(stored, createTodoIds())).toEqual([]);
  });

  it('drops entries without a task and gives wrong fields their defaults', () => {
    const stored = JSON.stringify([
      null,
      'td1',
      { id: 'td1', text: '   ' },
      { id: 'td2', text: ' kept ', done: 'yes', priority: 'urgent', projectId: 7, agentTag: '@codex', createdAt: 'now' },
      { id: 'td3', text: 'full', done: true, priority: 'low', projectId: 'proj1', agentTag: 'claude', createdAt: 99 },
    ]);
    expect(readTodoList(stored, createTodoIds())).toEqual([
      item('td2', { text: 'kept', agentTag: 'codex' }),
      item('td3', { text: 'full', done: true, priority: 'low', projectId: 'proj1', agentTag: 'claude', createdAt: 99 }),
    ]);
  });

  it('numbers new items past the highest stored id, whatever the order, and mends missing and repeated ids', () => {
    const counter = createTodoIds();
    const stored = JSON.stringify([
      { id: 'td2', text: 'a' },
      { id: 'td5', text: 'b' },
      { id: 'td2', text: 'c' },
      { text: 'd' },
      { id: 'x9', text: 'e' },
    ]);
    expect(ids(readTodoList(stored, counter))).toEqual(['td2', 'td5', 'td6', 'td7', 'td8']);
    expect(counter.next()).toBe('td9');
  });

  it('shares one counter among the lists, which only ever rises', () => {
    const counter = createTodoIds();
    readTodoList(JSON.stringify([{ id: 'td12', text: 'a' }]), counter);
    readTodoList(JSON.stringify([{ id: 'td3', text: 'b' }]), counter);
    expect([counter.next(), counter.next()]).toEqual(['td13', 'td14']);
  });
});
