import { describe, expect, it } from 'vitest';
import { clockText, customMinutes, initialTimer, timerReducer, type TimerAction, type TimerState } from '../../../src/cards/small/timer/timerModel.ts';

const run = (actions: TimerAction[], from: TimerState = initialTimer) => actions.reduce(timerReducer, from);
const ticks = (n: number): TimerAction[] => Array.from({ length: n }, () => ({ type: 'tick' }));
const start: TimerAction = { type: 'toggle' };
const running = (state: Partial<TimerState>): TimerState => ({ ...initialTimer, running: true, ...state });

describe('timer', () => {
  it.each<[string, TimerAction[], Partial<TimerState>]>([
    ['starts stopped on a Pomodoro', [], { preset: 0, phase: 'work', remaining: 1500, running: false, completed: 0 }],
    ['counts down once a second while running', [start, ...ticks(3)], { remaining: 1497, running: true }],
    ['does not count while stopped', ticks(5), { remaining: 1500 }],
    ['pauses with the same button', [start, ...ticks(2), start, ...ticks(2)], { remaining: 1498, running: false }],
    ['resets to the full phase, stopped', [start, ...ticks(9), { type: 'reset' }], { remaining: 1500, running: false }],
    [
      'runs "Short" down in 600 ticks into a stopped break of two minutes, one work phase done',
      [{ type: 'preset', index: 1 }, start, ...ticks(600)],
      { preset: 1, phase: 'break', remaining: 120, running: false, completed: 1 },
    ],
    [
      'turns a finished break into work without counting it',
      [{ type: 'phase', phase: 'break' }, start, ...ticks(300)],
      { phase: 'work', remaining: 1500, running: false, completed: 0 },
    ],
    ['loads the other phase when it is chosen, stopped', [start, ...ticks(4), { type: 'phase', phase: 'break' }], { phase: 'break', remaining: 300, running: false }],
    ['leaves the phase running when the current one is chosen', [start, ...ticks(4), { type: 'phase', phase: 'work' }], { remaining: 1496, running: true }],
    ['takes the custom lengths in minutes', [{ type: 'preset', index: 2 }, { type: 'custom', which: 'work', value: '40' }], { customWork: 40, remaining: 2400 }],
    [
      'restarts the phase when a custom length changes, even the other phase’s',
      [{ type: 'preset', index: 2 }, start, ...ticks(5), { type: 'custom', which: 'break', value: '7' }],
      { customBreak: 7, remaining: 1500, running: false },
    ],
    ['keeps a running Pomodoro when a custom length changes', [start, ...ticks(5), { type: 'custom', which: 'work', value: '50' }], { customWork: 50, remaining: 1495, running: true }],
  ])('%s', (_, actions, expected) => {
    expect(run(actions)).toMatchObject(expected);
  });

  it.each<[string, TimerState, TimerAction, Partial<TimerState>]>([
    ['another preset stops the timer and clears the count', running({ completed: 3, remaining: 100 }), { type: 'preset', index: 1 }, { preset: 1, running: false, completed: 0, remaining: 600 }],
    ['the current preset clears the count and runs on', running({ completed: 3, remaining: 100 }), { type: 'preset', index: 0 }, { running: true, completed: 0, remaining: 100 }],
    ['a preset that does not exist changes nothing', running({ completed: 3 }), { type: 'preset', index: 7 }, { preset: 0, completed: 3, running: true }],
    ['a tick with one second left ends the phase', running({ remaining: 1, completed: 2 }), { type: 'tick' }, { phase: 'break', remaining: 300, running: false, completed: 3 }],
  ])('%s', (_, from, action, expected) => {
    expect(timerReducer(from, action)).toMatchObject(expected);
  });

  it.each([
    ['25', 25],
    ['120', 120],
    ['0', 1],
    ['-4', 1],
    ['', 1],
    ['abc', 1],
    ['7.9', 7],
  ])('reads the custom input %j as %i minutes', (typed, minutes) => {
    expect(customMinutes(typed)).toBe(minutes);
  });

  it.each([
    [1500, '25:00'],
    [65, '01:05'],
    [0, '00:00'],
    [120 * 60, '120:00'],
  ])('shows %i seconds as %s', (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
  });
});
