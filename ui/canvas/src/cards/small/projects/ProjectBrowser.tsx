// The project browser: every project of the document with its terminal cards. Projects are
// opened and closed, recoloured and renamed here, and terminals renamed, moved to another project
// and focused. Everything it shows is the document's; it keeps only the rename in progress.
import { createContext, useContext, useState, type CSSProperties } from 'react';
import { useCanvasDocumentContext, useCanvasServices } from '../../../board/canvasContext.tsx';
import { projectPalette } from '../../../document/operations.ts';
import type { CardRecord, ProjectRecord } from '../../../document/types.ts';
import '../dot.css';
import { InlineEdit } from '../InlineEdit.tsx';
import { lightProjectColor } from '../projectColors.ts';
import './projects.css';

type Kind = 'project' | 'card';
type Renaming = { kind: Kind; id: string } | null;

// The one name being renamed, if any, in the whole card.
const RenameContext = createContext<[Renaming, (renaming: Renaming) => void]>([null, () => {}]);

// What an emptied name becomes.
const fallbackName = { project: 'project', card: 'shell' } as const;

function Name({ kind, id, name, onStore }: { kind: Kind; id: string; name: string; onStore(name: string): void }) {
  const [renaming, setRenaming] = useContext(RenameContext);
  if (renaming?.kind === kind && renaming.id === id) {
    return (
      <InlineEdit
        className="pb-edit"
        initial={name}
        onDone={(text) => {
          onStore(text.trim() || fallbackName[kind]);
          setRenaming(null);
        }}
        onCancel={() => setRenaming(null)}
      />
    );
  }
  return (
    <span className={`pb-${kind}-name`} title="Double-click to rename" onDoubleClick={() => setRenaming({ kind, id })}>
      {name}
    </span>
  );
}

function CardRow({ card, focused, projects }: { card: CardRecord; focused: boolean; projects: readonly ProjectRecord[] }) {
  const { ops } = useCanvasServices();
  return (
    <li className={focused ? 'pb-card focused' : 'pb-card'} onClick={() => ops.focusCard(card.id, true)}>
      <span className="pb-marker">{focused ? '▶' : '·'}</span>
      <Name kind="card" id={card.id} name={card.name} onStore={(name) => ops.renameCard(card.id, name)} />
      <span className="pb-hover">
        {card.tags.length > 0 && <span className="pb-tags">{card.tags.join(' ')}</span>}
        <select
          className="pb-move"
          title="Move to project"
          value={card.projectId}
          onChange={(e) => ops.setCardProject(card.id, e.target.value)}
        >
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      </span>
    </li>
  );
}

function ProjectRow({ project }: { project: ProjectRecord }) {
  const { ops } = useCanvasServices();
  return (
    <div className="pb-project" style={{ '--dot': lightProjectColor(project.color) } as CSSProperties}>
      <button
        type="button"
        className="pb-toggle"
        aria-expanded={!project.collapsed}
        onClick={() => ops.toggleProject(project.id)}
      >
        {project.collapsed ? '▶' : '▼'}
      </button>
      <span className="dot pb-dot" />
      <Name kind="project" id={project.id} name={project.name} onStore={(name) => ops.renameProject(project.id, name)} />
      <span className="pb-hover pb-colors">
        {projectPalette.map((color) => (
          <button
            key={color}
            type="button"
            className="dot pb-color"
            title={color}
            aria-label={color}
            style={{ background: lightProjectColor(color) }}
            onClick={() => ops.setProjectColor(project.id, color)}
          />
        ))}
      </span>
    </div>
  );
}

export function ProjectBrowserBody() {
  const { projects, cards, focusedId } = useCanvasDocumentContext();
  const rename = useState<Renaming>(null);
  const terminals = cards.filter((c) => c.type === 'terminal');
  return (
    <RenameContext.Provider value={rename}>
      <div className="pb">
        <ul className="pb-projects">
          {projects.map((project) => {
            const own = terminals.filter((c) => c.projectId === project.id);
            return (
              <li key={project.id}>
                <ProjectRow project={project} />
                {!project.collapsed && (
                  <ul className="pb-cards">
                    {own.map((card) => (
                      <CardRow key={card.id} card={card} focused={card.id === focusedId} projects={projects} />
                    ))}
                    {own.length === 0 && <li className="pb-none">no cards</li>}
                  </ul>
                )}
              </li>
            );
          })}
        </ul>
        <footer className="pb-foot">double-click to rename</footer>
      </div>
    </RenameContext.Provider>
  );
}

export const ProjectBrowserTitle = () => 'Projects';

export function ProjectBrowserExtra() {
  const { ops } = useCanvasServices();
  return (
    <button type="button" className="card-button pb-new" title="New project" aria-label="New project" onClick={ops.addProject}>
      +
    </button>
  );
}
