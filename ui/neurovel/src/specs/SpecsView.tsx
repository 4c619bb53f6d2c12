// The Specs page: one project's specs by status, the open spec with its tasks, and the forms that
// create specs and tasks. A failure (an error body among them) goes to the console and is shown
// where it happened: in the dialog of a spec not created, in the detail panel for the open spec
// and its tasks; the page keeps what it holds.
import { useRef, useState } from 'react';
import { invoke, type Spec, type Task } from './commands.ts';
import { statusFilters } from './kinds.ts';
import { SpecList } from './SpecList.tsx';
import { SpecDetail } from './SpecDetail.tsx';
import { CreateSpecForm, type NewSpec } from './CreateSpecForm.tsx';
import { emptyTask, type NewTask } from './AddTaskForm.tsx';
import { errorText } from '@belmorix/kit';
import { served } from '../serverReply.ts';

const emptySpec: NewSpec = { title: '', description: '', project: '', specType: 'feature' };

export function SpecsView() {
  const [specs, setSpecs] = useState<Spec[]>([]);
  const [open, setOpen] = useState<Spec | null>(null);
  const [project, setProject] = useState('');
  const [status, setStatus] = useState('all');
  const [loading, setLoading] = useState(false);
  const [creating, setCreating] = useState(false);
  const [newSpec, setNewSpec] = useState<NewSpec>(emptySpec);
  const [taskForm, setTaskForm] = useState<{ open: boolean; fields: NewTask }>({ open: false, fields: emptyTask });
  // What failed last in the detail panel, and in the dialog.
  const [detailError, setDetailError] = useState<string | null>(null);
  const [createError, setCreateError] = useState<string | null>(null);

  // One fetch per keystroke: only the latest one's reply is shown, whatever order they come back in.
  const latest = useRef(0);
  const fetchList = async (projectText: string, filter: string) => {
    const name = projectText.trim();
    if (name === '') return;
    const ticket = ++latest.current;
    setLoading(true);
    let list: Spec[] = [];
    try {
      const reply = await invoke('get_specs', filter === 'all' ? { project: name } : { project: name, status: filter });
      // An error body passed through has no list: that is a failed fetch, not a render fault.
      if (!Array.isArray(reply?.specs)) throw `no specs in ${JSON.stringify(reply)}`;
      list = reply.specs;
    } catch (error) {
      console.error('Failed to fetch specs:', error);
    }
    if (ticket !== latest.current) return;
    setSpecs(list);
    setLoading(false);
  };

  const openSpec = async (known: Spec) => {
    try {
      const spec = await served(invoke('get_spec', { specId: known.hash_id }));
      setOpen(spec);
      setDetailError(null);
      // Chosen blocks must be tasks of the spec now open.
      const ids = new Set((spec.tasks ?? []).map((task) => task.hash_id));
      setTaskForm((form) => ({ ...form, fields: { ...form.fields, blocks: form.fields.blocks.filter((id) => ids.has(id)) } }));
    } catch (error) {
      console.error('Failed to fetch spec detail:', error);
      setOpen({ ...known, tasks: [] });
      setDetailError(`Could not load the spec: ${errorText(error)}`);
    }
  };

  const create = async () => {
    const fields = { ...newSpec, title: newSpec.title.trim(), description: newSpec.description.trim(), project: newSpec.project.trim() };
    try {
      await served(invoke('create_spec', fields));
    } catch (error) {
      console.error('Failed to create spec:', error);
      setCreateError(`The spec was not created: ${errorText(error)}`);
      return;
    }
    setCreateError(null);
    setNewSpec({ ...emptySpec, project: newSpec.project });
    setCreating(false);
    if (project.trim() === fields.project) await fetchList(project, status);
    else if (project.trim() === '') {
      setProject(fields.project);
      await fetchList(fields.project, status);
    }
  };

  const move = async (next: string) => {
    if (!open) return;
    try {
      await served(invoke('update_spec_status_cmd', { specId: open.hash_id, status: next }));
    } catch (error) {
      console.error('Failed to update spec:', error);
      setDetailError(`The status was not changed: ${errorText(error)}`);
      return;
    }
    await openSpec(open);
    await fetchList(project, status);
  };

  const addTask = async () => {
    if (!open) return;
    const { fields } = taskForm;
    const ids = new Set((open.tasks ?? []).map((task) => task.hash_id));
    try {
      await served(
        invoke('add_task', {
          specId: open.hash_id,
          title: fields.title.trim(),
          description: fields.description.trim(),
          priority: fields.priority,
          blocks: fields.blocks.filter((id) => ids.has(id)),
        }),
      );
    } catch (error) {
      console.error('Failed to add task:', error);
      setDetailError(`The task was not added: ${errorText(error)}`);
      return;
    }
    setTaskForm({ open: false, fields: emptyTask });
    await openSpec(open);
  };

  const complete = async (task: Task) => {
    if (!open) return;
    try {
      await served(invoke('complete_task_cmd', { taskId: task.hash_id, notes: '' }));
    } catch (error) {
      console.error('Failed to complete task:', error);
      setDetailError(`The task was not completed: ${errorText(error)}`);
      return;
    }
    await openSpec(open);
  };

  return (
    <div className="page specs-page">
      <div className="specs-heading">
        <h2>Specs</h2>
        <button className="btn primary" onClick={() => setCreating(true)}>
          New Spec
        </button>
      </div>
      <div className="specs-filters">
        <label className="specs-project">
          <span className="specs-filter-label">Project</span>
          <input
            value={project}
            placeholder="Enter project name..."
            onChange={(e) => {
              setProject(e.target.value);
              void fetchList(e.target.value, status);
            }}
          />
        </label>
        <label>
          <span className="specs-filter-label">Status</span>
          <select
            value={status}
            onChange={(e) => {
              setStatus(e.target.value);
              void fetchList(project, e.target.value);
            }}
          >
            {statusFilters.map((filter) => (
              <option key={filter.value} value={filter.value}>
                {filter.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="specs-panels">
        <div className="specs-list-panel">
          <SpecList
            specs={specs}
            loading={loading}
            projectBlank={project.trim() === ''}
            openId={open?.id ?? null}
            onOpen={(spec) => void openSpec(spec)}
          />
        </div>
        <div className="specs-detail-panel">
          {detailError && (
            <p className="spec-error" role="alert">
              {detailError}
            </p>
          )}
          {open ? (
            <SpecDetail
              spec={open}
              taskForm={taskForm}
              setTaskForm={setTaskForm}
              onMove={(next) => void move(next)}
              onAddTask={() => void addTask()}
              onComplete={(task) => void complete(task)}
            />
          ) : (
            <p className="spec-empty">Select a spec to view details.</p>
          )}
        </div>
      </div>
      {creating && (
        <CreateSpecForm
          fields={newSpec}
          setFields={setNewSpec}
          error={createError}
          onCancel={() => {
            setCreating(false);
            setCreateError(null);
          }}
          onCreate={() => void create()}
        />
      )}
    </div>
  );
}
