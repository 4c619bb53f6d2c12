// A run started from the card, as its events build it up. Every event names its run; one for
// another run, or of a shape the runner never sends, leaves the state as it is.
import { isStored } from '../../document/stored.ts';
import type { BlueprintGraph } from './graph.ts';

export type NodeStatus = 'pending' | 'running' | 'success' | 'failed' | 'skipped';
export type RunStatus = 'running' | 'done' | 'failed' | 'cancelled';

export interface NodeExecution {
  nodeId: string;
  status: NodeStatus;
  log: string[];
}

export interface BlueprintRunState {
  runId: string;
  status: RunStatus;
  nodes: Record<string, NodeExecution>;
}

export const runEvents = ['blueprint:node-start', 'blueprint:node-log', 'blueprint:node-done', 'blueprint:run-done'] as const;
export type RunEvent = (typeof runEvents)[number];

const nodeEnds: readonly string[] = ['success', 'failed', 'skipped'];
const runEnds: readonly string[] = ['done', 'failed', 'cancelled'];

export function newRun(runId: string, graph: BlueprintGraph | null): BlueprintRunState {
  const nodes: Record<string, NodeExecution> = {};
  for (const node of graph?.nodes ?? []) nodes[node.id] = { nodeId: node.id, status: 'pending', log: [] };
  return { runId, status: 'running', nodes };
}

export const withStatus = (run: BlueprintRunState, status: RunStatus): BlueprintRunState =>
  run.status === status ? run : { ...run, status };

function withNode(run: BlueprintRunState, nodeId: string, change: (node: NodeExecution) => NodeExecution): BlueprintRunState {
  const node = run.nodes[nodeId] ?? { nodeId, status: 'running', log: [] };
  return { ...run, nodes: { ...run.nodes, [nodeId]: change(node) } };
}

export function applyRunEvent(run: BlueprintRunState, event: RunEvent, payload: unknown): BlueprintRunState {
  if (!isStored(payload) || payload.run_id !== run.runId) return run;
  const { node_id: nodeId, status, chunk } = payload;
  if (event === 'blueprint:run-done') return typeof status === 'string' && runEnds.includes(status) ? withStatus(run, status as RunStatus) : run;
  if (typeof nodeId !== 'string') return run;
  switch (event) {
    case 'blueprint:node-start':
      return withNode(run, nodeId, (node) => ({ ...node, status: 'running' }));
    case 'blueprint:node-log':
      // Logs have no limit: the line goes onto the same list instead of a copy of it.
      if (typeof chunk !== 'string') return run;
      return withNode(run, nodeId, (node) => {
        node.log.push(chunk);
        return { ...node };
      });
    case 'blueprint:node-done':
      return typeof status === 'string' && nodeEnds.includes(status) ? withNode(run, nodeId, (node) => ({ ...node, status: status as NodeStatus })) : run;
  }
}
