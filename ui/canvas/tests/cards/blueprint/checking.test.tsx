import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { afterCheck, blueprintCard, boardWith, graphOf, node, settled, type Checks } from './harness.tsx';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const runButton = () => screen.getByRole('button', { name: '▶ Run' });
const title = () => document.querySelector('.card-title-bar .card-title')!.textContent;
const type = (text: string) => fireEvent.change(screen.getByRole('textbox', { name: 'Blueprint YAML' }), { target: { value: text } });

it('a new card makes no check, offers no steps and cannot run', async () => {
  const board = boardWith([blueprintCard('')]);
  await act(async () => vi.advanceTimersByTimeAsync(2000));
  expect(board.named('blueprint_parse')).toEqual([]);
  expect(screen.getByText('Fix YAML errors to use the visual editor')).toBeTruthy();
  expect(runButton()).toHaveProperty('disabled', true);
  expect(document.querySelector('.bp-strip, .bp-log, .bp-run-dot')).toBeNull();
  expect(title()).toBe('Blueprint');
});

it('checks the text once, 400 ms after the last change, and shows what failed', async () => {
  const board = boardWith([blueprintCard('')]);
  fireEvent.click(screen.getByRole('button', { name: 'yaml' }));
  for (const text of ['n', 'no', 'nod']) {
    type(text);
    await act(async () => vi.advanceTimersByTimeAsync(100));
  }
  await act(async () => vi.advanceTimersByTimeAsync(299));
  expect(board.named('blueprint_parse')).toEqual([]);
  await act(async () => vi.advanceTimersByTimeAsync(1));
  expect(board.named('blueprint_parse')).toEqual([{ yaml: 'nod' }]);
  expect(board.recipe()).toBe('nod');
  expect(document.querySelector('.bp-yaml-error')!.textContent).toBe('YAML parse error: not in the test');
  expect(runButton()).toHaveProperty('disabled', true);
  fireEvent.click(screen.getByRole('button', { name: 'steps' }));
  expect(screen.getByText('Fix YAML errors to use the visual editor')).toBeTruthy();
});

it('a blank text clears the error without a check, and a check that answers after it is dropped', async () => {
  const board = boardWith([blueprintCard('bad')]);
  fireEvent.click(screen.getByRole('button', { name: 'yaml' }));
  await afterCheck();
  expect(document.querySelector('.bp-yaml-error')).not.toBeNull();

  board.hold('blueprint_parse');
  type('still bad');
  await afterCheck();
  type('  \n ');
  await afterCheck();
  expect(document.querySelector('.bp-yaml-error')).toBeNull();
  board.settle('blueprint_parse').reject('YAML parse error: late');
  await settled();
  expect(document.querySelector('.bp-yaml-error')).toBeNull();
  expect(board.named('blueprint_parse')).toEqual([{ yaml: 'bad' }, { yaml: 'still bad' }]);
});

it.each([
  ['the blueprint name once a check has read it', 'Deploy', 'Mine', 'Deploy'],
  ['the card name when the blueprint has none', null, 'Mine', 'Mine'],
  ['"Blueprint" when neither has one', null, '', 'Blueprint'],
])('the title is %s', async (_, recipeName, cardName, expected) => {
  const checks: Checks = new Map([['text', graphOf([node('a')], ['a'], recipeName)]]);
  boardWith([blueprintCard('text', { name: cardName })], checks);
  await afterCheck();
  expect(title()).toBe(expected);
  expect(runButton()).toHaveProperty('disabled', false);
});
