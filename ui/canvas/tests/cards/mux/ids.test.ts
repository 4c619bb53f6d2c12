import { expect, it } from 'vitest';
import { createIdSource, paneId, splitId, workspaceId } from '../../../src/cards/mux/ids.ts';

it('counts from 0 across every prefix and writes the time in base 36', () => {
  const times = [0, 35, 36, 1_700_000_000_000];
  const ids = createIdSource(() => times.shift()!);
  expect([workspaceId(ids), splitId(ids), paneId(ids, 'p7'), paneId(ids, 'p7')]).toEqual([
    'ws-0-0',
    'sp-1-z',
    'mux-p7-2-10',
    'mux-p7-3-loyw3v28',
  ]);
});

it('gives two ids made in the same millisecond different counters', () => {
  const ids = createIdSource(() => 5);
  expect(paneId(ids, 'p1')).not.toBe(paneId(ids, 'p1'));
});
