// The add-task form under the tasks header; its fields belong to the page, not to a spec.
import type { Task } from './commands.ts';

export interface NewTask {
  title: string;
  description: string;
  priority: number;
  blocks: string[];
}

export const emptyTask: NewTask = { title: '', description: '', priority: 3, blocks: [] };

interface Props {
  fields: NewTask;
  setFields: (fields: NewTask) => void;
  tasks: Task[];
  onAdd: () => void;
}

export function AddTaskForm({ fields, setFields, tasks, onAdd }: Props) {
  const set = (part: Partial<NewTask>) => setFields({ ...fields, ...part });
  return (
    <div className="task-form">
      <input value={fields.title} placeholder="Task title" onChange={(e) => set({ title: e.target.value })} />
      <textarea
        rows={2}
        value={fields.description}
        placeholder="Description (optional)"
        onChange={(e) => set({ description: e.target.value })}
      />
      <label>
        Priority
        <select value={fields.priority} onChange={(e) => set({ priority: Number(e.target.value) })}>
          {[1, 2, 3, 4, 5].map((n) => (
            <option key={n} value={n}>
              P{n}
            </option>
          ))}
        </select>
      </label>
      {tasks.length > 0 && (
        <label>
          Blocks (this task blocks...)
          <select
            multiple
            value={fields.blocks}
            onChange={(e) => set({ blocks: [...e.target.selectedOptions].map((option) => option.value) })}
          >
            {tasks.map((task) => (
              <option key={task.id} value={task.hash_id}>
                {task.hash_id} - {task.title}
              </option>
            ))}
          </select>
        </label>
      )}
      <button className="btn primary" disabled={fields.title.trim() === ''} onClick={onAdd}>
        Add
      </button>
    </div>
  );
}
