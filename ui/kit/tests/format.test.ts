import { expect, it } from 'vitest';
import { relativeTime } from '../src/format.ts';

const now = 1_700_000_000_000;

it.each<{ value: number | null | undefined; text: string }>([
  { value: undefined, text: '—' },
  { value: null, text: '—' },
  { value: 0, text: '—' },
  { value: now + 60_000, text: 'now' },
  { value: now, text: 'now' },
  { value: now - 4_999, text: 'now' },
  { value: now - 5_000, text: '5s ago' },
  { value: now - 59_999, text: '59s ago' },
  { value: now - 60_000, text: '1m ago' },
  { value: now - 3_599_999, text: '59m ago' },
  { value: now - 3_600_000, text: '1h ago' },
  { value: now - 49 * 3_600_000 - 1, text: '49h ago' },
])('reads $value as "$text"', ({ value, text }) => {
  expect(relativeTime(value, now)).toBe(text);
});
