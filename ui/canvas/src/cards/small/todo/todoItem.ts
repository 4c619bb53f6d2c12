// A to-do item and the list as stored: a JSON array of items in display order. What a stored text
// holds is not trusted: an entry without a task is dropped, a field of the wrong type takes its
// default, and an item whose id is missing or taken by an earlier one gets a fresh id.
import type { TodoIds } from './todoIds.ts';
import { todoIdNumber } from './todoIds.ts';

export type Priority = 'high' | 'med' | 'low';
export const priorities: readonly Priority[] = ['high', 'med', 'low'];

export interface TodoItem {
  id: string;
  text: string;
  done: boolean;
  priority: Priority;
  // A project of the document, or '' for none.
  projectId: string;
  // An agent's name without "@", or ''.
  agentTag: string;
  // Unix milliseconds.
  createdAt: number;
}

export const nextPriority = (p: Priority): Priority => priorities[(priorities.indexOf(p) + 1) % priorities.length]!;

// A tag as typed, without its leading "@".
export const bareTag = (tag: string): string => tag.replace(/^@/, '');

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);

function readItem(value: unknown): (Omit<TodoItem, 'id'> & { id: string | null }) | null {
  if (!isRecord(value) || typeof value.text !== 'string' || value.text.trim() === '') return null;
  const id = typeof value.id === 'string' && todoIdNumber(value.id) !== null ? value.id : null;
  return {
    id,
    text: value.text.trim(),
    done: value.done === true,
    priority: priorities.find((p) => p === value.priority) ?? 'med',
    projectId: textOr(value.projectId, ''),
    agentTag: bareTag(textOr(value.agentTag, '').trim()),
    createdAt: typeof value.createdAt === 'number' && Number.isFinite(value.createdAt) ? value.createdAt : 0,
  };
}

// The list a stored text holds; no text, or one that is not a JSON array, is an empty list.
export function readTodoList(stored: string | null, ids: TodoIds): TodoItem[] {
  let value: unknown = null;
  try {
    value = stored === null ? null : JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const read = value.map(readItem).filter((item) => item !== null);
  ids.raisePast(read.flatMap((item) => (item.id === null ? [] : [item.id])));
  const seen = new Set<string>();
  return read.map((item) => {
    const id = item.id !== null && !seen.has(item.id) ? item.id : ids.next();
    seen.add(id);
    return { ...item, id };
  });
}
