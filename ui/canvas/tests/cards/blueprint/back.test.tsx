import { act, cleanup, fireEvent, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { cardOf } from '../../board/cards.ts';
import { blueprintCard as frontUp, boardWith } from './harness.tsx';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Turned over: the back is the side that can be reached.
const blueprintCard = (recipe: string, more: Parameters<typeof frontUp>[1] = {}) => frontUp(recipe, { flipped: true, ...more });
const back = () => within(document.querySelector<HTMLElement>('.card-back')!);
const nameField = () => back().getByRole('textbox', { name: 'Pipeline Name' });
const tile = (label: string) => back().getByText(label).previousElementSibling!.textContent;
const select = (label: string) => back().getByRole<HTMLSelectElement>('combobox', { name: label });
const options = (label: string) => [...select(label).options].map((o) => [o.value, o.text]);

it.each([
  ['from the name line', 'version: 1\nname: "Nightly"\nnodes: []\n', 'card', 'Nightly'],
  ['the card name without one', 'nodes: []', 'My card', 'My card'],
  ['"Blueprint" without either', '', '', 'Blueprint'],
])('the pipeline name is taken %s', (_, recipe, name, expected) => {
  boardWith([blueprintCard(recipe, { name })]);
  expect(nameField()).toHaveProperty('value', expected);
  expect(back().getByText('Blueprint Settings')).toBeTruthy();
});

it.each([
  ['Enter', (f: HTMLElement) => fireEvent.keyDown(f, { key: 'Enter' })],
  ['leaving the field', (f: HTMLElement) => fireEvent.blur(f)],
])('%s writes the name into the text, shows ✓ for 1.5 s and leaves the card name', async (_, apply) => {
  const board = boardWith([blueprintCard('')]);
  fireEvent.change(nameField(), { target: { value: 'Deploy: prod' } });
  apply(nameField());
  expect(board.recipe()).toBe('version: 1\nname: "Deploy: prod"\n');
  expect(board.card().name).toBe('Blueprint');
  expect(back().getByText('✓')).toBeTruthy();
  await act(async () => vi.advanceTimersByTimeAsync(1499));
  expect(back().queryByText('✓')).not.toBeNull();
  await act(async () => vi.advanceTimersByTimeAsync(1));
  expect(back().queryByText('✓')).toBeNull();
});

it('counts the node entries two blanks deep and the lines that are not empty', () => {
  const recipe = 'version: 1\n\nnodes:\n  - id: a\n    run: x\n    - id: deep\n  -  id: b\n   \n';
  boardWith([blueprintCard(recipe)]);
  expect([tile('Nodes'), tile('Lines')]).toEqual(['2', '6']);
});

it('offers terminals to run after, and Drovemark or other terminals and blueprints when done, storing and removing the choice', () => {
  const cards = [
    blueprintCard('', { triggerFromCardId: 't2' }),
    cardOf('terminal', { id: 't1', name: 'shell 1' }),
    cardOf('terminal', { id: 't2', name: 'shell 2' }),
    cardOf('blueprint', { id: 'bp2', name: 'Other blueprint' }),
    cardOf('markdown-pad', { id: 'n1', name: 'notes' }),
  ];
  const board = boardWith(cards);
  expect(options('Run when terminal exits')).toEqual([
    ['', '— none —'],
    ['t1', 'shell 1'],
    ['t2', 'shell 2'],
  ]);
  expect(options('When done, trigger')).toEqual([
    ['', '— none —'],
    ['drovel', 'Drovemark (submit goal)'],
    ['t1', 'shell 1'],
    ['t2', 'shell 2'],
    ['bp2', 'Other blueprint'],
  ]);
  expect(select('Run when terminal exits').value).toBe('t2');

  fireEvent.change(select('When done, trigger'), { target: { value: 'drovel' } });
  fireEvent.change(select('Run when terminal exits'), { target: { value: '' } });
  expect(board.card().onCompleteTarget).toBe('drovel');
  expect('triggerFromCardId' in board.card()).toBe(false);
  fireEvent.change(select('When done, trigger'), { target: { value: '' } });
  expect('onCompleteTarget' in board.card()).toBe(false);
});
