// The output of the last run, one tab per step. While a step runs its tab is brought forward at
// every change, so the panel follows the run; a tab picked meanwhile holds until the next change.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { RecipeNode } from './graph.ts';
import type { BlueprintRunState } from './runState.ts';
import { StatusDot, statusOf } from './StatusStrip.tsx';

export function LogPanel({ nodes, run }: { nodes: readonly RecipeNode[]; run: BlueprintRunState }) {
  const [picked, setPicked] = useState<string | null>(null);
  const firstRunning = nodes.find((node) => statusOf(run, node.id) === 'running')?.id;
  useEffect(() => {
    if (firstRunning !== undefined) setPicked(firstRunning);
  }, [run, nodes, firstRunning]);

  const selected = nodes.find((node) => node.id === picked) ?? nodes[0]!;
  const log = run.nodes[selected.id]?.log ?? [];
  const area = useRef<HTMLDivElement>(null);
  const lines = log.length;
  useLayoutEffect(() => {
    const element = area.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [lines, selected.id]);

  return (
    <div className="bp-log">
      <div className="bp-log-tabs" role="tablist">
        {nodes.map((node) => (
          <button
            key={node.id}
            type="button"
            role="tab"
            className="card-btn bp-log-tab"
            aria-selected={node.id === selected.id}
            onClick={() => setPicked(node.id)}
          >
            <StatusDot status={statusOf(run, node.id)} glow={false} />
            {node.name}
          </button>
        ))}
      </div>
      <div className="bp-log-lines" role="tabpanel" ref={area}>
        {lines === 0 ? <span className="bp-log-empty">No output yet</span> : log.map((line, i) => <div key={i}>{line}</div>)}
      </div>
    </div>
  );
}
