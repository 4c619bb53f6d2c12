// The to-do card: the filters, the card's list as the filter shows it, and the composer. The list
// is the card's own (kept by its storage key); the document only lends it its projects.
import { useMemo, useState, type PointerEvent } from 'react';
import { useCanvasDocumentContext, useCanvasServices } from '../../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../../document/cardKinds.ts';
import { createViewChannel } from '../../viewChannel.ts';
import { keepsMenu } from './ProjectMenu.tsx';
import { TodoComposer } from './TodoComposer.tsx';
import * as list from './todoList.ts';
import { TodoRow } from './TodoRow.tsx';
import { useReorder } from './useReorder.ts';
import { useTodoList } from './useTodoList.ts';
import './todo.css';

interface Counts {
  done: number;
  total: number;
}

const countsChannel = createViewChannel<Counts>();

export function TodoBody({ card }: CardBodyProps) {
  const { invoke } = useCanvasServices();
  const { projects } = useCanvasDocumentContext();
  const { items, status, error, ids, change } = useTodoList(card.id, invoke);
  const [filter, setFilter] = useState<list.TodoFilter>('all');
  const [editing, setEditing] = useState<string | null>(null);
  const [menu, setMenu] = useState<string | null>(null);
  const reorder = useReorder((moved, onto) => change((l) => list.moveItem(l, moved, onto)));

  const done = items.filter((item) => item.done).length;
  countsChannel.usePublish(card.id, useMemo(() => ({ done, total: items.length }), [done, items.length]));

  const shown = list.shownItems(items, filter);
  const closeMenu = (e: PointerEvent) => {
    if (e.target instanceof Element && e.target.closest(`[${keepsMenu}]`)) return;
    setMenu(null);
  };

  return (
    <div className="todo" onPointerDown={closeMenu}>
      <div className="todo-filters">
        {list.todoFilters.map((f) => (
          <button key={f} type="button" className="todo-filter" aria-pressed={f === filter} onClick={() => setFilter(f)}>
            {f}
          </button>
        ))}
      </div>
      {status === 'failed' ? (
        <p className="todo-error">{error}</p>
      ) : (
        <ul className="todo-list">
          {shown.map((item) => (
            <TodoRow
              key={item.id}
              item={item}
              projects={projects}
              editing={editing === item.id}
              menuOpen={menu === item.id}
              moving={reorder.source === item.id}
              dropTarget={reorder.target === item.id && reorder.source !== item.id}
              onToggle={() => change((l) => list.toggleDone(l, item.id))}
              onCycle={() => change((l) => list.cyclePriority(l, item.id))}
              onEdit={(open) => setEditing(open ? item.id : null)}
              onText={(text) => change((l) => list.editText(l, item.id, text))}
              onMenu={(open) => setMenu(open ? item.id : null)}
              onProject={(projectId) => change((l) => list.setProject(l, item.id, projectId))}
              onDelete={() => change((l) => list.removeItem(l, item.id))}
              onPressHandle={(e) => reorder.begin(item.id, e)}
              onEnter={() => reorder.enter(item.id)}
            />
          ))}
          {status === 'ready' && shown.length === 0 && (
            <li className="todo-empty">{filter === 'done' ? 'nothing done yet' : 'no tasks — add one below'}</li>
          )}
        </ul>
      )}
      {status === 'ready' && error !== null && <p className="todo-error">{error}</p>}
      <TodoComposer disabled={status !== 'ready'} onAdd={(draft) => change((l) => list.addItem(l, draft, ids.next, Date.now()))} />
    </div>
  );
}

// Done and all, once there is anything to count.
export function TodoExtra({ card }: CardBodyProps) {
  const counts = countsChannel.useValue(card.id);
  if (!counts || counts.total === 0) return null;
  return (
    <span className={counts.done === counts.total ? 'todo-count all-done' : 'todo-count'}>
      {counts.done}/{counts.total}
    </span>
  );
}
