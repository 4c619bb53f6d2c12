// Every change of a to-do list, as a function of the list before it. Each answers the very same
// list when nothing changed, so nothing is written back for it.
import { bareTag, nextPriority, type Priority, type TodoItem } from './todoItem.ts';

export type TodoFilter = 'all' | 'active' | 'done';
export const todoFilters: readonly TodoFilter[] = ['all', 'active', 'done'];

export interface Draft {
  text: string;
  priority: Priority;
  agentTag: string;
}

function updated(list: TodoItem[], id: string, patch: (item: TodoItem) => Partial<TodoItem>): TodoItem[] {
  const at = list.findIndex((item) => item.id === id);
  if (at < 0) return list;
  const next = { ...list[at]!, ...patch(list[at]!) };
  return list.map((item, i) => (i === at ? next : item));
}

// A new item goes to the top; an empty text adds nothing (and takes no id).
export function addItem(list: TodoItem[], draft: Draft, nextId: () => string, now: number): TodoItem[] {
  const text = draft.text.trim();
  if (text === '') return list;
  const item: TodoItem = {
    id: nextId(),
    text,
    done: false,
    priority: draft.priority,
    projectId: '',
    agentTag: bareTag(draft.agentTag.trim()),
    createdAt: now,
  };
  return [item, ...list];
}

export const toggleDone = (list: TodoItem[], id: string) => updated(list, id, (item) => ({ done: !item.done }));

export const cyclePriority = (list: TodoItem[], id: string) =>
  updated(list, id, (item) => ({ priority: nextPriority(item.priority) }));

// An emptied text keeps the old one.
export function editText(list: TodoItem[], id: string, text: string): TodoItem[] {
  const trimmed = text.trim();
  const item = list.find((i) => i.id === id);
  if (trimmed === '' || item?.text === trimmed) return list;
  return updated(list, id, () => ({ text: trimmed }));
}

export function setProject(list: TodoItem[], id: string, projectId: string): TodoItem[] {
  const item = list.find((i) => i.id === id);
  return item?.projectId === projectId ? list : updated(list, id, () => ({ projectId }));
}

export function removeItem(list: TodoItem[], id: string): TodoItem[] {
  const kept = list.filter((item) => item.id !== id);
  return kept.length === list.length ? list : kept;
}

// The moved item takes the index the other one had, in the whole list whatever is shown: moved
// down it lands after the other item, moved up before it.
export function moveItem(list: TodoItem[], movedId: string, ontoId: string): TodoItem[] {
  const from = list.findIndex((item) => item.id === movedId);
  const to = list.findIndex((item) => item.id === ontoId);
  if (from < 0 || to < 0 || from === to) return list;
  const rest = list.filter((_, i) => i !== from);
  return [...rest.slice(0, to), list[from]!, ...rest.slice(to)];
}

export function shownItems(list: TodoItem[], filter: TodoFilter): TodoItem[] {
  if (filter === 'all') return list;
  return list.filter((item) => item.done === (filter === 'done'));
}
