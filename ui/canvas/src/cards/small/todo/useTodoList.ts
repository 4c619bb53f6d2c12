// A to-do card's list: read from its storage key when the view is created, written back once right
// after reading and after every change. Nothing is written before the read has answered, so a list
// still loading is never replaced by an empty one; nor after a failed read, which would lose it.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Invoke } from '../../../document/backEnd.ts';
import { sharedTodoIds, type TodoIds } from './todoIds.ts';
import { readTodoList, type TodoItem } from './todoItem.ts';
import { createTodoWriter, readStoredTodos, todoKey } from './todoStorage.ts';

export type TodoStatus = 'loading' | 'ready' | 'failed';

export interface TodoListState {
  items: TodoItem[];
  status: TodoStatus;
  // Why the list could not be read or kept, or null.
  error: string | null;
  ids: TodoIds;
  // Applies a change to the latest list; refused until the list has been read.
  change(edit: (list: TodoItem[]) => TodoItem[]): void;
}

export function useTodoList(cardId: string, invoke: Invoke, ids: TodoIds = sharedTodoIds): TodoListState {
  const [items, setItems] = useState<TodoItem[]>([]);
  const [status, setStatus] = useState<TodoStatus>('loading');
  const [error, setError] = useState<string | null>(null);
  const latest = useRef<TodoItem[]>([]);
  const write = useRef<((list: TodoItem[]) => void) | null>(null);

  useEffect(() => {
    let live = true;
    const key = todoKey(cardId);
    const writer = createTodoWriter(invoke, key, (failure) => {
      if (live) setError(failure);
    });
    write.current = null;
    latest.current = [];
    setItems([]);
    setStatus('loading');
    void readStoredTodos(invoke, key).then((read) => {
      if (!live) return;
      if ('error' in read) {
        setError(read.error);
        setStatus('failed');
        return;
      }
      const list = readTodoList(read.text, ids);
      latest.current = list;
      write.current = writer;
      setItems(list);
      setStatus('ready');
      writer(list);
    });
    return () => {
      live = false;
      write.current = null;
    };
  }, [cardId, invoke, ids]);

  const change = useCallback((edit: (list: TodoItem[]) => TodoItem[]) => {
    const writer = write.current;
    if (!writer) return;
    const next = edit(latest.current);
    if (next === latest.current) return;
    latest.current = next;
    setItems(next);
    writer(next);
  }, []);

  return { items, status, error, ids, change };
}
