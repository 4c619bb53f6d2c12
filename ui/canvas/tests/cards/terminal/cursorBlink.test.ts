import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { blinkCursor, cursorOffClass } from '../../../src/cards/terminal/cursorBlink.ts';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

function view() {
  const element = document.createElement('div');
  const input = document.createElement('textarea');
  element.append(input);
  document.body.append(element);
  return { element, input, off: () => element.classList.contains(cursorOffClass) };
}

it('blinks every half second while it holds the focus, and stays on without it', () => {
  const { element, input, off } = view();
  const blink = blinkCursor(element);
  vi.advanceTimersByTime(2000);
  expect(off()).toBe(false);
  input.focus();
  const phases = [0, 499, 500, 999, 1000].map((ms, i, all) => {
    vi.advanceTimersByTime(ms - (all[i - 1] ?? 0));
    return off();
  });
  expect(phases).toEqual([false, false, true, true, false]);
  vi.advanceTimersByTime(500);
  input.blur();
  expect(off()).toBe(false);
  vi.advanceTimersByTime(2000);
  expect(off()).toBe(false);
  blink.dispose();
});

it('starts blinking at once for a view that already has the focus', () => {
  const { element, input, off } = view();
  input.focus();
  blinkCursor(element);
  vi.advanceTimersByTime(500);
  expect(off()).toBe(true);
});

it('a restart shows the cursor and starts its period again; unfocused, it changes nothing', () => {
  const { element, input, off } = view();
  const blink = blinkCursor(element);
  blink.restart();
  vi.advanceTimersByTime(600);
  expect(off()).toBe(false);
  input.focus();
  vi.advanceTimersByTime(600);
  expect(off()).toBe(true);
  blink.restart();
  expect(off()).toBe(false);
  vi.advanceTimersByTime(499);
  expect(off()).toBe(false);
  vi.advanceTimersByTime(1);
  expect(off()).toBe(true);
});

it('stops for good once disposed', () => {
  const { element, input, off } = view();
  const blink = blinkCursor(element);
  input.focus();
  vi.advanceTimersByTime(500);
  blink.dispose();
  expect(off()).toBe(false);
  input.blur();
  input.focus();
  vi.advanceTimersByTime(2000);
  expect(off()).toBe(false);
});
