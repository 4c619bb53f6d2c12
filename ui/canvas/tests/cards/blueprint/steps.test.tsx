import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { addStep, removeStep, setStepCommand } from '../../../src/cards/blueprint/recipeEdits.ts';
import { afterCheck, blueprintCard, boardWith, graphOf, node, type Checks } from './harness.tsx';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const recipe = ['nodes:', '  - id: c', '    run: make c', '    depends_on: [a, b]', '  - id: a', '    type: agentic', '  - id: b', '    run: echo b', ''].join('\n');
const graph = graphOf(
  [node('c', { run: 'make c', depends_on: ['a', 'b'] }), node('a', { node_type: 'agentic' }), node('b', { run: 'echo b' })],
  ['b', 'a', 'c'],
);

async function stepsOf(text = recipe, checks: Checks = new Map([[text, graph]])) {
  const board = boardWith([blueprintCard(text)], checks);
  await afterCheck();
  return board;
}

const row = (id: string) => document.querySelector<HTMLElement>(`.bp-step[data-step-id="${id}"]`)!;
const commandOf = (id: string) => within(row(id)).getAllByRole('button')[0]!;
const field = () => screen.getByPlaceholderText<HTMLInputElement>('$ command…');

it('lists the steps in execution order with their number, kind and dependencies', async () => {
  await stepsOf();
  const rows = [...document.querySelectorAll('.bp-step')].map((r) => r.textContent);
  expect(rows).toEqual(['1.≡B$ (click to edit)×', '2.≡A⚡ agentic×', '3.≡C$ (click to edit)depends on: a, b×']);
  expect(screen.getByRole('button', { name: '+ Add Step' })).toBeTruthy();
  expect(screen.queryByText('No steps yet. Click "+ Add Step" to begin.')).toBeNull();
});

it('says how to begin when the blueprint has no steps', async () => {
  await stepsOf('nodes: []', new Map([['nodes: []', graphOf([])]]));
  expect(screen.getByText('No steps yet. Click "+ Add Step" to begin.')).toBeTruthy();
  expect(document.querySelector('.bp-strip')).toBeNull();
});

it.each([
  ['Enter writes the typed command', (f: HTMLElement) => fireEvent.keyDown(f, { key: 'Enter' }), setStepCommand(recipe, 'b', 'ls -l')],
  ['leaving the field writes it', (f: HTMLElement) => fireEvent.blur(f), setStepCommand(recipe, 'b', 'ls -l')],
  ['Escape writes nothing', (f: HTMLElement) => fireEvent.keyDown(f, { key: 'Escape' }), recipe],
])('the command field opens on the current command; %s', async (_, end, expected) => {
  const board = await stepsOf();
  fireEvent.click(commandOf('b'));
  expect(field().value).toBe('echo b');
  expect(document.activeElement).toBe(field());
  fireEvent.change(field(), { target: { value: 'ls -l' } });
  end(field());
  expect(board.recipe()).toBe(expected);
  expect(screen.queryByPlaceholderText('$ command…')).toBeNull();
});

it('opening a command field and leaving it untouched keeps the text as it was', async () => {
  const board = await stepsOf();
  fireEvent.click(commandOf('c'));
  fireEvent.keyDown(field(), { key: 'Enter' });
  fireEvent.click(commandOf('a'));
  expect(field().value).toBe('');
  fireEvent.blur(field());
  expect(board.recipe()).toBe(recipe);
});

it('× removes the step at once, leaving the dependencies on it', async () => {
  const board = await stepsOf();
  fireEvent.click(within(row('a')).getByRole('button', { name: '×' }));
  expect(board.recipe()).toBe(removeStep(recipe, 'a'));
  expect(board.recipe()).toContain('depends_on: [a, b]');
});

it('+ Add Step appends the next step and opens its empty command field once the check lists it', async () => {
  const added = addStep(recipe, 3);
  const checks: Checks = new Map([
    [recipe, graph],
    [added, graphOf([...graph.nodes, node('step4', { name: 'Step 4', run: '' })], ['b', 'a', 'c', 'step4'])],
  ]);
  const board = await stepsOf(recipe, checks);
  fireEvent.click(screen.getByRole('button', { name: '+ Add Step' }));
  expect(board.recipe()).toBe(added);
  expect(screen.queryByPlaceholderText('$ command…')).toBeNull();
  await afterCheck();
  expect(within(row('step4')).getByPlaceholderText<HTMLInputElement>('$ command…').value).toBe('');
  fireEvent.change(field(), { target: { value: 'npm test' } });
  fireEvent.keyDown(field(), { key: 'Enter' });
  expect(board.recipe()).toBe(setStepCommand(added, 'step4', 'npm test'));
});

it('a press on the card moves it, but not one on its controls', async () => {
  const board = await stepsOf();
  const drag = (target: Element) => {
    fireEvent.pointerDown(target, { clientX: 0, clientY: 0, button: 0 });
    fireEvent.pointerMove(window, { clientX: 40, clientY: 0 });
    fireEvent.pointerUp(window, { clientX: 40, clientY: 0 });
  };
  drag(commandOf('b'));
  drag(document.querySelector('.bp-step-grip')!);
  expect(board.frame.onMove.mock.calls.at(-1)).toEqual([140, 200]);
  expect(board.frame.onMove.mock.calls.length).toBe(2);
});
