// The card's project, one button per project of the document.
import { useCanvasDocumentContext, useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { BackSection } from './BackSection.tsx';
import { stopPress } from './stopPress.ts';

export function ProjectPicker({ card }: { card: CardRecord }) {
  const { ops } = useCanvasServices();
  const { projects } = useCanvasDocumentContext();
  return (
    <BackSection title="◈ Project">
      <div className="terminal-projects">
        {projects.map((p) => (
          <button
            key={p.id}
            type="button"
            className={p.id === card.projectId ? 'terminal-project current' : 'terminal-project'}
            aria-pressed={p.id === card.projectId}
            onClick={() => ops.setCardProject(card.id, p.id)}
            {...stopPress}
          >
            {p.name}
          </button>
        ))}
      </div>
    </BackSection>
  );
}
