import { expect, it } from 'vitest';
import type { BlueprintGraph } from '../../../src/cards/blueprint/graph.ts';
import { applyRunEvent, newRun, type BlueprintRunState, type RunEvent } from '../../../src/cards/blueprint/runState.ts';

const graph: BlueprintGraph = {
  nodes: [
    { id: 'a', name: 'A', node_type: 'shell', run: 'x', depends_on: [] },
    { id: 'b', name: 'B', node_type: 'shell', run: 'y', depends_on: ['a'] },
  ],
  topo_order: ['a', 'b'],
  recipe_name: null,
};

const replay = (events: [RunEvent, unknown][]): BlueprintRunState =>
  events.reduce((run, [event, payload]) => applyRunEvent(run, event, payload), newRun('r1', graph));

const statuses = (run: BlueprintRunState) => Object.fromEntries(Object.values(run.nodes).map((n) => [n.nodeId, n.status]));

it('starts with every node of the graph pending and an empty log', () => {
  expect(newRun('r1', graph)).toEqual({
    runId: 'r1',
    status: 'running',
    nodes: { a: { nodeId: 'a', status: 'pending', log: [] }, b: { nodeId: 'b', status: 'pending', log: [] } },
  });
});

it('follows a run through its events, logs in arrival order, unknown steps created', () => {
  const run = replay([
    ['blueprint:node-start', { run_id: 'r1', node_id: 'a', name: 'A' }],
    ['blueprint:node-log', { run_id: 'r1', node_id: 'a', chunk: 'one' }],
    ['blueprint:node-log', { run_id: 'r1', node_id: 'a', chunk: '' }],
    ['blueprint:node-log', { run_id: 'r1', node_id: 'a', chunk: 'three' }],
    ['blueprint:node-done', { run_id: 'r1', node_id: 'a', status: 'failed', exit_code: 1 }],
    ['blueprint:node-done', { run_id: 'r1', node_id: 'b', status: 'skipped', exit_code: -1 }],
    // Steps the graph did not have when the run started (the text changed meanwhile).
    ['blueprint:node-log', { run_id: 'r1', node_id: 'late', chunk: 'hi' }],
    ['blueprint:node-start', { run_id: 'r1', node_id: 'new' }],
    ['blueprint:run-done', { run_id: 'r1', status: 'failed' }],
  ]);
  expect(run.status).toBe('failed');
  expect(statuses(run)).toEqual({ a: 'failed', b: 'skipped', late: 'running', new: 'running' });
  expect(run.nodes.a!.log).toEqual(['one', '', 'three']);
  expect(run.nodes.late!.log).toEqual(['hi']);
});

it.each<[string, RunEvent, unknown]>([
  ['another run', 'blueprint:node-start', { run_id: 'r2', node_id: 'a' }],
  ['another run ending', 'blueprint:run-done', { run_id: 'r2', status: 'done' }],
  ['no payload object', 'blueprint:node-start', 'a'],
  ['no node id', 'blueprint:node-start', { run_id: 'r1' }],
  ['a chunk that is no text', 'blueprint:node-log', { run_id: 'r1', node_id: 'a', chunk: 5 }],
  ['a step status the runner never sends', 'blueprint:node-done', { run_id: 'r1', node_id: 'a', status: 'running' }],
  ['a run status the runner never sends', 'blueprint:run-done', { run_id: 'r1', status: 'pending' }],
])('ignores an event of %s', (_, event, payload) => {
  const run = newRun('r1', graph);
  expect(applyRunEvent(run, event, payload)).toBe(run);
});
