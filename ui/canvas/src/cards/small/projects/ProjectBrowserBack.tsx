// The project browser's back side: a few counts of the board.
import { FlipButton } from '../../../board/TitleBar.tsx';
import { useCanvasDocumentContext } from '../../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../../document/cardKinds.ts';
import './projects.css';

export function ProjectBrowserBack({ flip, beginMove }: CardBodyProps) {
  const { projects, cards } = useCanvasDocumentContext();
  const rows: [string, string | number][] = [
    ['PROJECTS', projects.length],
    ['TERMINALS', cards.filter((c) => c.type === 'terminal').length],
    ['COLLAPSED', projects.filter((p) => p.collapsed).length],
    ['STATUS', 'ACTIVE'],
  ];
  return (
    <div className="retro-plastic pb-back">
      <header className="retro-label card-back-header" onPointerDown={beginMove}>
        <span className="card-title">⬡ projects</span>
        <FlipButton onFlip={flip} />
      </header>
      <div className="pb-back-body">
        <h3 className="pb-back-heading">◈ Metrics</h3>
        <dl className="pb-back-rows">
          {rows.map(([label, value]) => (
            <div key={label} className="pb-back-row">
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      </div>
    </div>
  );
}
