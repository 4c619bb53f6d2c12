import { expect, it, vi } from 'vitest';
import { createTodoWriter, readStoredTodos, todoKey } from '../../../src/cards/small/todo/todoStorage.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';
import { todoItem } from './todoItems.ts';

const items = (...texts: string[]) => texts.map((text, i) => todoItem(`td${i + 1}`, { text }));

it('writes one list at a time, and of those that waited only the latest', async () => {
  const backEnd = fakeBackEnd();
  backEnd.hold('page_storage_set');
  const report = vi.fn();
  const write = createTodoWriter(backEnd.invoke, todoKey('p4'), report);
  write(items('a'));
  write(items('a', 'b'));
  write(items('a', 'b', 'c'));
  expect(backEnd.named('page_storage_set')).toEqual([{ key: 'tessaly-todos-p4', value: JSON.stringify(items('a')) }]);
  backEnd.settle('page_storage_set').resolve(null);
  await vi.waitFor(() =>
    expect(backEnd.named('page_storage_set').map((args) => args?.value)).toEqual([
      JSON.stringify(items('a')),
      JSON.stringify(items('a', 'b', 'c')),
    ]),
  );
  backEnd.settle('page_storage_set').reject('disk full');
  await vi.waitFor(() => expect(report.mock.calls).toEqual([[null], ['The to-do list could not be kept: disk full']]));
});

it.each([
  ['a text', 'stored', { text: 'stored' }],
  ['nothing', null, { text: null }],
])('reads %s from the key', async (_, answer, expected) => {
  const backEnd = fakeBackEnd({ page_storage_get: async () => answer });
  expect(await readStoredTodos(backEnd.invoke, todoKey('p1'))).toEqual(expected);
  expect(backEnd.named('page_storage_get')).toEqual([{ key: 'tessaly-todos-p1' }]);
});

it('says why a list could not be read', async () => {
  const backEnd = fakeBackEnd({ page_storage_get: () => Promise.reject(new Error('no data directory')) });
  expect(await readStoredTodos(backEnd.invoke, 'k')).toEqual({ error: 'The to-do list could not be read: no data directory' });
});
