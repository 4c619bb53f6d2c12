// The mux card's back: how many workspaces and panes its front holds, and each workspace's panes.
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { stopPress } from '../terminal/stopPress.ts';
import { useShownWorkspaces } from './shownWorkspaces.ts';
import { paneCount } from './workspaces.ts';
import './mux.css';

export function MuxBack({ card, flip, beginMove }: CardBodyProps) {
  const workspaces = useShownWorkspaces(card.id) ?? [];
  const panes = workspaces.reduce((sum, w) => sum + paneCount(w), 0);
  return (
    <div className="retro-plastic mux-back">
      <header className="retro-label mux-back-header" onPointerDown={beginMove}>
        <span className="mux-back-name">{card.name}</span>
        <button type="button" className="mux-back-flip" onClick={flip} {...stopPress}>
          ↩
        </button>
      </header>
      <div className="mux-back-counts">
        <Count label="WORKSPACES" value={workspaces.length} />
        <Count label="PANES" value={panes} />
      </div>
      <ul className="mux-back-list">
        {workspaces.map((w) => (
          <li key={w.id} className="mux-back-row">
            <span className="mux-back-row-name">{w.name}</span>
            <span>{paneCount(w)} panes</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Count({ label, value }: { label: string; value: number }) {
  return (
    <div className="mux-back-count">
      <span className="mux-back-count-label">{label}</span>
      <span className="mux-back-count-value">{value}</span>
    </div>
  );
}
