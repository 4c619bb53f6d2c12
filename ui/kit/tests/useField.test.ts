import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useField } from '../src/index.ts';

afterEach(cleanup);

type Step = ['edit' | 'fill' | 'saved' | 'settle', string];

it.each<{ steps: Step[]; shown: string }>([
  { steps: [['fill', 'stored']], shown: 'stored' },
  { steps: [['fill', 'stored'], ['fill', 'newer']], shown: 'newer' },
  // A load that lands after the person typed leaves what they typed.
  { steps: [['edit', 'typed'], ['fill', 'stored']], shown: 'typed' },
  // Emptied by the person is still theirs.
  { steps: [['edit', ''], ['fill', 'stored']], shown: '' },
  { steps: [['fill', 'stored'], ['edit', 'typed'], ['fill', 'again']], shown: 'typed' },
  // Once saved, the next load shows what was stored.
  { steps: [['edit', 'typed'], ['saved', 'typed'], ['fill', 'stored']], shown: 'stored' },
  { steps: [['edit', 'typed'], ['saved', 'typed'], ['edit', 'more'], ['fill', 'stored']], shown: 'more' },
  // Typed again while the save was under way: still the person's.
  { steps: [['edit', 'typed'], ['edit', 'more'], ['saved', 'typed'], ['fill', 'stored']], shown: 'more' },
  // Settled with the value just stored: shown, and loads fill the field again.
  { steps: [['edit', 'typed'], ['settle', ''], ['fill', 'stored']], shown: 'stored' },
  { steps: [['edit', 'typed'], ['settle', '']], shown: '' },
])('$steps shows $shown', ({ steps, shown }) => {
  const { result } = renderHook(() => useField('start'));
  for (const [kind, ...value] of steps)
    act(() => result.current[kind](value[0]!));
  expect(result.current.value).toBe(shown);
});
