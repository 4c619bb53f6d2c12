// Where a to-do card's list is kept: the back end's page storage, which outlives a relaunch (the
// page's own local storage does not: the bridge's port, and so the page's origin, changes).
import type { Invoke } from '../../../document/backEnd.ts';
import type { TodoItem } from './todoItem.ts';
import { errorText } from '@belmorix/kit';

export const todoKey = (cardId: string) => `tessaly-todos-${cardId}`;

export async function readStoredTodos(invoke: Invoke, key: string): Promise<{ text: string | null } | { error: string }> {
  try {
    const stored = await invoke('page_storage_get', { key });
    return { text: typeof stored === 'string' ? stored : null };
  } catch (e) {
    return { error: `The to-do list could not be read: ${errorText(e)}` };
  }
}

// Writes one after the other, so an older list never lands after a newer one; while one is on its
// way, only the latest list waits. Each outcome is reported: null once a write succeeded.
export function createTodoWriter(invoke: Invoke, key: string, report: (error: string | null) => void): (list: TodoItem[]) => void {
  let waiting: string | null = null;
  let busy = false;
  const drain = async () => {
    busy = true;
    while (waiting !== null) {
      const value = waiting;
      waiting = null;
      try {
        await invoke('page_storage_set', { key, value });
        report(null);
      } catch (e) {
        report(`The to-do list could not be kept: ${errorText(e)}`);
      }
    }
    busy = false;
  };
  return (list) => {
    waiting = JSON.stringify(list);
    if (!busy) void drain();
  };
}
