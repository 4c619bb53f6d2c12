// What the memory, vault, knowledge and dictation cards share: the coloured status dot of the
// title bar, a fixed title, and a back side of labelled rows under headings.
import type { PointerEvent, ReactNode } from 'react';
import { stopPress } from '../terminal/stopPress.ts';
import '../small/dot.css';
import './suite.css';

export function StatusDot({ color, glow = false, title }: { color: string; glow?: boolean; title: string }) {
  return <span className={glow ? 'dot suite-dot glow' : 'dot suite-dot'} style={{ background: `var(${color})` }} title={title} />;
}

export const fixedTitle = (text: string) =>
  function FixedTitle() {
    return <span className="suite-title">{text}</span>;
  };

export interface BackRow {
  label: string;
  value: ReactNode;
  color?: string;
}

export function SuiteBack(props: {
  label: string;
  sections: readonly { heading: string; rows: readonly BackRow[] }[];
  children?: ReactNode;
  flip(): void;
  beginMove(e: PointerEvent): void;
}) {
  return (
    <div className="retro-plastic suite-back">
      <header className="retro-label suite-back-header" onPointerDown={props.beginMove}>
        <span>{props.label}</span>
        <button type="button" className="suite-back-flip" aria-label="Flip card" onClick={props.flip} {...stopPress}>
          ↩
        </button>
      </header>
      {props.sections.map((s) => (
        <section key={s.heading} className="suite-back-section">
          <h4>{s.heading}</h4>
          {s.rows.map((r) => (
            <div key={r.label} className="suite-back-row">
              <span>{r.label}</span>
              <span style={r.color ? { color: `var(${r.color})` } : undefined}>{r.value}</span>
            </div>
          ))}
        </section>
      ))}
      {props.children}
    </div>
  );
}
