// Memories as the server lists them, and a server answering pages of a fixed list.
import type { Memory } from '../../src/memories/commands.ts';

export const memory = (id: string, more: Partial<Memory> = {}): Memory => ({
  id,
  type: 'note',
  content: `content of ${id}`,
  created_at: '2026-01-05T15:07:00',
  ...more,
});

export const many = (n: number) => Array.from({ length: n }, (_, i) => memory(`m${i + 1}`));

// get_memories over `all`, paged by its limit and offset.
export const pagesOf = (all: Memory[]) => (args?: Record<string, unknown>) => {
  const offset = Number(args?.offset ?? 0);
  return Promise.resolve({ items: all.slice(offset, offset + Number(args?.limit)), total: all.length });
};
