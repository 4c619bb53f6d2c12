// One to-do item: handle, check box, text (edited in place on a double-click), agent tag,
// priority dot, project dot with its menu, and "✕" while the row is hovered.
import type { CSSProperties, PointerEvent } from 'react';
import type { ProjectRecord } from '../../../document/types.ts';
import { InlineEdit } from '../InlineEdit.tsx';
import { ProjectDot, ProjectMenu } from './ProjectMenu.tsx';
import type { TodoItem } from './todoItem.ts';

export interface TodoRowProps {
  item: TodoItem;
  projects: readonly ProjectRecord[];
  editing: boolean;
  menuOpen: boolean;
  moving: boolean;
  dropTarget: boolean;
  onToggle(): void;
  onCycle(): void;
  onEdit(open: boolean): void;
  onText(text: string): void;
  onMenu(open: boolean): void;
  onProject(projectId: string): void;
  onDelete(): void;
  onPressHandle(e: PointerEvent): void;
  onEnter(): void;
}

export const priorityColor = (priority: string) => `var(--color-priority-${priority})`;

export function TodoRow(props: TodoRowProps) {
  const { item, projects, editing, menuOpen } = props;
  const project = projects.find((p) => p.id === item.projectId);
  const classes = ['todo-row', item.done && 'done', props.moving && 'moving', props.dropTarget && 'drop-target'];
  return (
    <li
      className={classes.filter(Boolean).join(' ')}
      style={{ '--priority': priorityColor(item.priority) } as CSSProperties}
      onPointerEnter={props.onEnter}
    >
      <span className="todo-handle" onPointerDown={props.onPressHandle}>
        ⠿
      </span>
      <button type="button" role="checkbox" aria-checked={item.done} aria-label={item.text} className="todo-check" onClick={props.onToggle}>
        {item.done ? '✓' : ''}
      </button>
      {editing ? (
        <InlineEdit
          className="todo-edit"
          initial={item.text}
          onDone={(text) => {
            props.onText(text);
            props.onEdit(false);
          }}
          onCancel={() => props.onEdit(false)}
        />
      ) : (
        <span className="todo-text" onDoubleClick={() => props.onEdit(true)}>
          {item.text}
        </span>
      )}
      {item.agentTag !== '' && <span className="todo-tag">@{item.agentTag}</span>}
      <button
        type="button"
        className="dot todo-priority"
        title={`priority: ${item.priority} (click to cycle)`}
        onClick={props.onCycle}
      />
      <ProjectDot project={project} onClick={() => props.onMenu(!menuOpen)} />
      <button type="button" className="todo-delete" onClick={props.onDelete}>
        ✕
      </button>
      {menuOpen && (
        <ProjectMenu
          projects={projects}
          onChoose={(projectId) => {
            props.onProject(projectId);
            props.onMenu(false);
          }}
        />
      )}
    </li>
  );
}
