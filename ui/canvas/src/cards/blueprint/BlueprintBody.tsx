// The card's front: the chosen view of the text, the steps' status strip and, once a run has been
// started here, its log.
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { LogPanel } from './LogPanel.tsx';
import { StatusStrip } from './StatusStrip.tsx';
import { StepsView } from './StepsView.tsx';
import { useBlueprintRun } from './useBlueprintRun.ts';
import { YamlView } from './YamlView.tsx';
import './blueprint.css';

export function BlueprintBody({ card, beginMove }: CardBodyProps) {
  const { view, graph, error, run } = useBlueprintRun(card);
  const nodes = graph?.nodes ?? [];
  return (
    <div className="bp-body" onPointerDown={beginMove}>
      <div className="bp-view">
        {view === 'steps' ? <StepsView card={card} graph={graph} running={run?.status === 'running'} /> : <YamlView card={card} error={error} />}
      </div>
      {nodes.length > 0 && <StatusStrip nodes={nodes} run={run} />}
      {nodes.length > 0 && run && <LogPanel nodes={nodes} run={run} />}
    </div>
  );
}
