// The title bar's controls: the last run's status, Run or Stop, and the choice of view.
import type { CardBodyProps } from '../../document/cardKinds.ts';
import type { BlueprintView } from './session.ts';
import { runColors } from './statusColors.ts';
import { useBlueprintRun } from './useBlueprintRun.ts';
import './blueprint.css';

const views: readonly BlueprintView[] = ['steps', 'yaml'];

export function BlueprintControls({ card }: CardBodyProps) {
  const { run, graph, error, view, setView, start, stop } = useBlueprintRun(card);
  const running = run?.status === 'running';
  return (
    <>
      {run && <span className="bp-run-dot" data-status={run.status} style={{ background: runColors[run.status] }} />}
      {running ? (
        <button type="button" className="card-btn bp-run-button" title="Cancel run" onClick={stop}>
          ■ Stop
        </button>
      ) : (
        <button type="button" className="card-btn bp-run-button" title="Run pipeline" disabled={!graph || error !== null} onClick={start}>
          ▶ Run
        </button>
      )}
      <span className="bp-view-toggle">
        {views.map((v) => (
          <button key={v} type="button" className="card-btn" aria-pressed={view === v} onClick={() => setView(v)}>
            {v}
          </button>
        ))}
      </span>
    </>
  );
}
