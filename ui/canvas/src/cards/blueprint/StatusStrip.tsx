// One dot per step, in the order of the file, in the colour of its status in the last run.
import type { RecipeNode } from './graph.ts';
import type { BlueprintRunState, NodeStatus } from './runState.ts';
import { nodeColors } from './statusColors.ts';

export const statusOf = (run: BlueprintRunState | null, id: string): NodeStatus => run?.nodes[id]?.status ?? 'pending';

export function StatusDot({ status, glow }: { status: NodeStatus; glow: boolean }) {
  const { color, glow: shadow } = nodeColors[status];
  return <span className="bp-dot" data-status={status} style={{ background: color, boxShadow: glow ? shadow : 'none' }} />;
}

export function StatusStrip({ nodes, run }: { nodes: readonly RecipeNode[]; run: BlueprintRunState | null }) {
  return (
    <div className="bp-strip">
      {nodes.map((node) => (
        <span key={node.id} className="bp-strip-step" data-step-id={node.id}>
          <StatusDot status={statusOf(run, node.id)} glow />
          {node.name}
        </span>
      ))}
    </div>
  );
}
