import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { afterCheck, blueprintCard, boardWith, graphOf, node, settled } from './harness.tsx';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const recipe = 'nodes:\n  - id: a\n    run: make\n  - id: b\n    run: test\n    depends_on: [a]\n';
const graph = graphOf([node('a', { run: 'make' }), node('b', { run: 'test', depends_on: ['a'] })]);
const runEvents = ['blueprint:node-start', 'blueprint:node-log', 'blueprint:node-done', 'blueprint:run-done'];
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function checkedCard(text = recipe) {
  const board = boardWith([blueprintCard(text)], new Map([[recipe, graph]]));
  await afterCheck();
  return board;
}

async function started(board: ReturnType<typeof boardWith>) {
  fireEvent.click(screen.getByRole('button', { name: '▶ Run' }));
  await settled();
  const [args] = board.named('blueprint_run');
  return String(args!.runId);
}

const runDot = () => document.querySelector('.bp-run-dot')?.getAttribute('data-status');
const stripStatus = () => [...document.querySelectorAll('.bp-strip .bp-dot')].map((d) => d.getAttribute('data-status'));
const selectedTab = () => screen.getByRole('tab', { selected: true }).textContent;
const logLines = () => screen.getByRole('tabpanel').textContent;
const emit = (board: ReturnType<typeof boardWith>, event: string, payload: object) => act(() => board.emit(event, payload));

it('subscribes first, runs the current text under a fresh id and follows the run to its end', async () => {
  const board = await checkedCard();
  const runId = await started(board);
  expect(runId).toMatch(uuid);
  expect(board.commands().filter((c) => c !== 'blueprint_parse')).toEqual(['blueprint_run']);
  expect(board.named('blueprint_run')).toEqual([{ runId, yaml: recipe }]);
  expect(board.listening().sort()).toEqual([...runEvents].sort());
  expect([runDot(), stripStatus(), selectedTab(), logLines()]).toEqual(['running', ['pending', 'pending'], 'A', 'No output yet']);
  expect(screen.queryByRole('button', { name: '▶ Run' })).toBeNull();
  expect(screen.getByRole('button', { name: '■ Stop' }).title).toBe('Cancel run');

  emit(board, 'blueprint:node-start', { run_id: runId, node_id: 'a', name: 'A' });
  emit(board, 'blueprint:node-log', { run_id: runId, node_id: 'a', chunk: 'compiling' });
  // Another run's events (one the board started on a terminal's exit) are not this card's.
  emit(board, 'blueprint:node-log', { run_id: 'other', node_id: 'a', chunk: 'not mine' });
  expect([stripStatus(), logLines()]).toEqual([['running', 'pending'], 'compiling']);
  emit(board, 'blueprint:node-done', { run_id: runId, node_id: 'a', status: 'success', exit_code: 0 });
  emit(board, 'blueprint:node-start', { run_id: runId, node_id: 'b', name: 'B' });
  // The running step's tab comes forward.
  expect([stripStatus(), selectedTab(), logLines()]).toEqual([['success', 'running'], 'B', 'No output yet']);
  emit(board, 'blueprint:node-done', { run_id: runId, node_id: 'b', status: 'failed', exit_code: 1 });
  emit(board, 'blueprint:run-done', { run_id: runId, status: 'failed' });
  expect([runDot(), stripStatus()]).toEqual(['failed', ['success', 'failed']]);
  expect(board.listening()).toEqual([]);
  expect(screen.getByRole('button', { name: '▶ Run' }).title).toBe('Run pipeline');
});

it('a tab picked while a step runs holds only until the next change', async () => {
  const board = await checkedCard();
  const runId = await started(board);
  emit(board, 'blueprint:node-start', { run_id: runId, node_id: 'a' });
  fireEvent.click(screen.getByRole('tab', { name: 'B' }));
  expect(selectedTab()).toBe('B');
  emit(board, 'blueprint:node-log', { run_id: runId, node_id: 'a', chunk: 'more' });
  expect(selectedTab()).toBe('A');
});

it('Stop asks the back end to cancel and shows cancelled only when the run says so', async () => {
  const board = await checkedCard();
  const runId = await started(board);
  emit(board, 'blueprint:node-start', { run_id: runId, node_id: 'a' });
  fireEvent.click(screen.getByRole('button', { name: '■ Stop' }));
  await settled();
  expect(board.named('blueprint_cancel')).toEqual([{ runId }]);
  expect(runDot()).toBe('running');
  emit(board, 'blueprint:node-log', { run_id: runId, node_id: 'a', chunk: '[cancelled]' });
  emit(board, 'blueprint:node-done', { run_id: runId, node_id: 'a', status: 'failed', exit_code: 1 });
  emit(board, 'blueprint:run-done', { run_id: runId, status: 'cancelled' });
  expect([runDot(), stripStatus(), logLines()]).toEqual(['cancelled', ['failed', 'pending'], '[cancelled]']);
});

it('a start that fails shows a failed run with every step pending and ends the subscriptions', async () => {
  const board = await checkedCard();
  board.hold('blueprint_run');
  await started(board);
  board.settle('blueprint_run').reject("Node 'b' depends_on unknown id 'a'");
  await settled();
  expect([runDot(), stripStatus()]).toEqual(['failed', ['pending', 'pending']]);
  expect(board.listening()).toEqual([]);
  expect(screen.queryByText(/unknown id/)).toBeNull();
});

it('runs the text as it is within the pause after an edit, its steps from the last check', async () => {
  const board = await checkedCard();
  fireEvent.click(screen.getByRole('button', { name: 'yaml' }));
  const edited = `${recipe}  - id: c\n`;
  fireEvent.change(screen.getByRole('textbox', { name: 'Blueprint YAML' }), { target: { value: edited } });
  const runId = await started(board);
  expect(board.named('blueprint_run')).toEqual([{ runId, yaml: edited }]);
  expect(stripStatus()).toEqual(['pending', 'pending']);
});

it('while running, steps cannot be added, removed or edited, but the text can', async () => {
  const board = await checkedCard();
  await started(board);
  const stepButtons = within(document.querySelector<HTMLElement>('.bp-steps')!).getAllByRole('button');
  expect(stepButtons.map((b) => [b.textContent, b.hasAttribute('disabled')])).toEqual([
    ['+ Add Step', true],
    ['$ (click to edit)', true],
    ['×', true],
    ['$ (click to edit)', true],
    ['×', true],
  ]);
  fireEvent.click(screen.getByRole('button', { name: 'yaml' }));
  expect(screen.getByRole('textbox', { name: 'Blueprint YAML' })).toHaveProperty('readOnly', false);
});

it('keeps its run while the card is drawn anew, and follows it to the end after the card left', async () => {
  const board = await checkedCard();
  const runId = await started(board);
  emit(board, 'blueprint:node-start', { run_id: runId, node_id: 'a' });
  // Pinned or moved to another layer, the card is drawn again from scratch.
  await board.redraw();
  emit(board, 'blueprint:node-log', { run_id: runId, node_id: 'a', chunk: 'still here' });
  expect([runDot(), stripStatus(), logLines()]).toEqual(['running', ['running', 'pending'], 'still here']);

  await board.hide();
  await settled();
  expect(board.listening().length).toBe(4);
  emit(board, 'blueprint:run-done', { run_id: runId, status: 'done' });
  expect(board.listening()).toEqual([]);
  await board.reshow();
  expect(runDot()).toBeUndefined();
});
