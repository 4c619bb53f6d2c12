// The project dot of a to-do item and the menu it opens: "none" and every project of the document.
import type { CSSProperties } from 'react';
import type { ProjectRecord } from '../../../document/types.ts';
import '../dot.css';
import { themedProjectColor } from '../projectColors.ts';

// Presses here keep the menu open; any other press on the card closes it.
export const keepsMenu = 'data-keeps-menu';

export function ProjectDot({ project, onClick }: { project: ProjectRecord | undefined; onClick(): void }) {
  const style = project ? ({ '--dot': themedProjectColor(project.color) } as CSSProperties) : undefined;
  return (
    <button
      type="button"
      className={project ? 'dot todo-project-dot' : 'dot todo-project-dot untagged'}
      title={project ? project.name : 'tag project'}
      style={style}
      {...{ [keepsMenu]: '' }}
      onClick={onClick}
    />
  );
}

export function ProjectMenu({ projects, onChoose }: { projects: readonly ProjectRecord[]; onChoose(projectId: string): void }) {
  return (
    <div className="todo-menu" role="menu" {...{ [keepsMenu]: '' }}>
      <button type="button" role="menuitem" className="todo-menu-item" onClick={() => onChoose('')}>
        none
      </button>
      {projects.map((project) => (
        <button key={project.id} type="button" role="menuitem" className="todo-menu-item" onClick={() => onChoose(project.id)}>
          <span className="dot" style={{ background: themedProjectColor(project.color) }} />
          {project.name}
        </button>
      ))}
    </div>
  );
}
