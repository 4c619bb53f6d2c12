// What the pulse, metrics and events cards share on their frames: the store's connection dot at
// the right of the title, and a back side of labelled figures under the kind's label.
import type { PointerEvent, ReactNode } from 'react';
import { useHubEvents } from '../../hub/useHubEvents.tsx';
import { stopPress } from '../terminal/stopPress.ts';
import './hub.css';

export function ConnectionDot() {
  const { isConnected } = useHubEvents();
  return (
    <span
      className={isConnected ? 'hub-dot connected' : 'hub-dot'}
      title={isConnected ? 'Connected' : 'Disconnected'}
      data-connected={isConnected}
    />
  );
}

export interface BackFigure {
  label: string;
  value: ReactNode;
  danger?: boolean;
}

export function HubBack(props: {
  label: string;
  figures: readonly BackFigure[];
  caption?: readonly [string, string, string];
  layout?: 'boxes' | 'lines';
  flip(): void;
  beginMove(e: PointerEvent): void;
}) {
  const { label, figures, caption, layout = 'boxes', flip, beginMove } = props;
  return (
    <div className="retro-plastic hub-back">
      <header className="retro-label hub-back-header" onPointerDown={beginMove}>
        <span className="hub-back-name">{label}</span>
        <button type="button" className="hub-back-flip" aria-label="Flip card" onClick={flip} {...stopPress}>
          ↩
        </button>
      </header>
      <dl className={`hub-back-figures ${layout}`}>
        {figures.map((f) => (
          <div key={f.label} className={f.danger ? 'hub-back-figure danger' : 'hub-back-figure'}>
            <dt>{f.label}</dt>
            <dd>{f.value}</dd>
          </div>
        ))}
      </dl>
      {caption && (
        <footer className="hub-back-caption">
          <span>{caption[0]}</span>
          <span>{caption[1]}</span>
          <span>{caption[2]}</span>
        </footer>
      )}
    </div>
  );
}
