import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { TimerBody } from '../../../src/cards/small/timer/TimerCard.tsx';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const clock = () => document.querySelector('.timer-clock')!.textContent;
const seconds = (n: number) => act(() => vi.advanceTimersByTime(n * 1000));

it('runs "Short" down to a stopped break with the work phase counted, the ring drawn as far as the phase has gone', () => {
  render(<TimerBody />);
  click('Short');
  expect(clock()).toBe('10:00');
  click('Start');
  seconds(150);
  expect(clock()).toBe('07:30');
  // A quarter of the phase is gone: the ring is a quarter drawn.
  const fill = document.querySelector('.timer-ring-fill')!;
  const length = Number(fill.getAttribute('stroke-dasharray'));
  expect(Number(fill.getAttribute('stroke-dashoffset'))).toBeCloseTo(length * 0.75, 6);
  seconds(450);
  expect(clock()).toBe('02:00');
  expect(document.querySelector('.timer-phase')!.textContent).toBe('break');
  expect(screen.getByText('1 done')).toBeTruthy();
  expect(screen.getByRole('button', { name: 'Start' })).toBeTruthy();
  seconds(5);
  expect(clock()).toBe('02:00');
});

it('stops and clears the count when the preset changes while running', () => {
  render(<TimerBody />);
  click('Short');
  click('Start');
  seconds(601);
  click('Start');
  seconds(10);
  click('Pomodoro');
  expect(screen.queryByText(/done$/)).toBeNull();
  expect(clock()).toBe('05:00');
  seconds(10);
  expect(clock()).toBe('05:00');
});

it('shows the custom inputs under "Custom" only, with three minute digits for 120 and 1 for 0', () => {
  render(<TimerBody />);
  expect(screen.queryByRole('spinbutton', { name: 'Work' })).toBeNull();
  click('Custom');
  const work = screen.getByRole('spinbutton', { name: 'Work' });
  expect(work.getAttribute('min')).toBe('1');
  expect(work.getAttribute('max')).toBe('120');
  fireEvent.change(work, { target: { value: '120' } });
  expect(clock()).toBe('120:00');
  fireEvent.change(work, { target: { value: '0' } });
  expect((work as HTMLInputElement).value).toBe('1');
  expect(clock()).toBe('01:00');
});

it('ticks only while running, and not after its view has gone', () => {
  render(<TimerBody />);
  expect(vi.getTimerCount()).toBe(0);
  click('Start');
  expect(vi.getTimerCount()).toBe(1);
  click('Pause');
  expect(vi.getTimerCount()).toBe(0);
  click('Start');
  cleanup();
  expect(vi.getTimerCount()).toBe(0);
});
