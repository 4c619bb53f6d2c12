import type { TodoItem } from '../../../src/cards/small/todo/todoItem.ts';

// A fresh item whose text is its id, but for the fields given.
export const todoItem = (id: string, fields: Partial<TodoItem> = {}): TodoItem => ({
  id,
  text: id,
  done: false,
  priority: 'med',
  projectId: '',
  agentTag: '',
  createdAt: 0,
  ...fields,
});
