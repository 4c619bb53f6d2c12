// The upload queue: which files it takes, how an item reads, and the upload button's words.
import { documentExtensions } from '../dialogs.ts';

export type Status = 'pending' | 'ok' | 'skipped' | 'error';

export interface QueueItem {
  path: string;
  name: string;
  status: Status;
  message?: string;
}

export const accepted = (path: string) => {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot >= 0 && documentExtensions.includes(name.slice(dot + 1).toLowerCase());
};

// The queue with a pending item for each accepted path it does not hold yet, in the given order.
export function withPaths(queue: QueueItem[], paths: string[]): QueueItem[] {
  const held = new Set(queue.map((item) => item.path));
  const added: QueueItem[] = [];
  for (const path of paths) {
    if (!accepted(path) || held.has(path)) continue;
    held.add(path);
    added.push({ path, name: path.slice(path.lastIndexOf('/') + 1), status: 'pending' });
  }
  return added.length ? [...queue, ...added] : queue;
}

export function statusText(item: QueueItem): string {
  switch (item.status) {
    case 'ok':
      return `✓ ${item.message || 'imported'}`;
    case 'error':
      return `✗ ${item.message || 'error'}`;
    case 'skipped':
      return `– ${item.message || 'skipped'}`;
    case 'pending':
      return 'pending';
  }
}

export const plural = (n: number, word: string) => (n === 1 ? word : `${word}s`);

export const uploadLabel = (pending: number, uploading: boolean) =>
  uploading ? 'Uploading…' : `Upload ${pending ? `${pending} ` : ''}${plural(pending, 'File')}`;

export const blankToNull = (text: string) => text.trim() || null;
