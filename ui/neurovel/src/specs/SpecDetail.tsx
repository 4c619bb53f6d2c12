// The open spec: heading, badges, description, the status moves it allows and its tasks.
import type { Spec, Task } from './commands.ts';
import { Badge, PriorityBadge } from './Badge.tsx';
import { AddTaskForm, type NewTask } from './AddTaskForm.tsx';
import { completable, statusMoves, taskLooks, taskState } from './kinds.ts';

interface Props {
  spec: Spec;
  taskForm: { open: boolean; fields: NewTask };
  setTaskForm: (form: { open: boolean; fields: NewTask }) => void;
  onMove: (status: string) => void;
  onAddTask: () => void;
  onComplete: (task: Task) => void;
}

function TaskRow({ task, onComplete }: { task: Task; onComplete: (task: Task) => void }) {
  const state = taskState(task);
  const blockedBy = task.blocked_by ?? [];
  return (
    <li className={`task-row task-status-${task.status}`}>
      <span className={`task-icon task-icon-${state}`} title={taskLooks[state].tooltip}>
        {taskLooks[state].icon}
      </span>
      <div className="task-body">
        <div className="task-line">
          <span className="spec-hash">{task.hash_id}</span>
          <PriorityBadge priority={task.priority} />
          <span className="task-title">{task.title}</span>
        </div>
        {blockedBy.length > 0 && <div className="task-blocked">Blocked by: {blockedBy.join(', ')}</div>}
      </div>
      {completable(task) && (
        <button className="btn task-complete" onClick={() => onComplete(task)}>
          Complete
        </button>
      )}
    </li>
  );
}

export function SpecDetail({ spec, taskForm, setTaskForm, onMove, onAddTask, onComplete }: Props) {
  const tasks = spec.tasks ?? [];
  const done = tasks.filter((task) => task.status === 'complete').length;
  return (
    <div className="spec-detail">
      <h3 className="spec-detail-title">
        {spec.title} <span className="spec-hash">{spec.hash_id}</span>
      </h3>
      <div className="spec-badges">
        <Badge value={spec.status} />
        <Badge value={spec.spec_type} />
      </div>
      {spec.description ? <p className="spec-description">{spec.description}</p> : null}
      <div className="spec-moves">
        {(statusMoves[spec.status] ?? []).map((move) => (
          <button key={move.status} className="btn" onClick={() => onMove(move.status)}>
            {move.label}
          </button>
        ))}
      </div>
      <div className="tasks-header">
        <span>
          Tasks
          {tasks.length > 0 && <span className="tasks-count"> {`${done}/${tasks.length}`}</span>}
        </span>
        <button className="btn" onClick={() => setTaskForm({ ...taskForm, open: !taskForm.open })}>
          {taskForm.open ? 'Cancel' : 'Add Task'}
        </button>
      </div>
      {taskForm.open && (
        <AddTaskForm
          fields={taskForm.fields}
          setFields={(fields) => setTaskForm({ ...taskForm, fields })}
          tasks={tasks}
          onAdd={onAddTask}
        />
      )}
      {tasks.length === 0 ? (
        <p className="tasks-empty">No tasks yet.</p>
      ) : (
        <ul className="task-rows">
          {tasks.map((task) => (
            <TaskRow key={task.id} task={task} onComplete={onComplete} />
          ))}
        </ul>
      )}
    </div>
  );
}
