// The Drovel view: the task board's console. Workers, waiting and running tasks and the last
// finished ones, refreshed every 5 seconds; whether the hub answered is shown, and a task can be
// created.
import { useState } from 'react';
import { Button, MessageLine, relativeTime, Section, StatusDot, useNow, type Message } from '@belmorix/kit';
import { invoke, type DrovelTask, type DrovelWorker } from '../commands.ts';
import { isActive, isFinished, list, roleLabel, roles } from '../ui/drovel.ts';
import { errorText, outcome } from '../ui/outcome.ts';
import { useLater, usePoll } from '../ui/poll.ts';
import { lookup } from '../ui/lookup.ts';

export const pollMs = 5_000;
const refreshAfterCreateMs = 500;
const shownFinished = 20;
const api = 'https://localhost:4001';

const workerColours: Record<string, string> = { idle: '#48bb78', busy: '#ecc94b', offline: '#f56565' };
const taskColours: Record<string, string> = {
  created: '#63b3ed',
  claimed: '#9f7aea',
  in_progress: '#ecc94b',
  complete: '#48bb78',
  approved: '#48bb78',
  rejected: '#f56565',
  merged: '#805ad5',
};
const gray = '#606080';

type Reach = 'unknown' | 'reachable' | 'unreachable';

const pills: Record<Reach, { tone: 'gray' | 'green' | 'red'; label: string }> = {
  unknown: { tone: 'gray', label: 'Checking…' },
  reachable: { tone: 'green', label: 'Hub Connected' },
  unreachable: { tone: 'red', label: 'Hub Unreachable' },
};

function WorkerCard({ worker: w, now }: { worker: DrovelWorker; now: number }) {
  const colour = lookup(workerColours, w.status) ?? gray;
  return (
    <div className="card worker" style={{ borderLeftColor: colour }} data-testid="worker-card">
      <div className="tool-head">
        <span className={w.status === 'offline' ? 'dot' : 'dot glow'} style={{ background: colour, color: colour }} />
        <strong className="mono ellipsis grow">{w.vm_id}</strong>
        <span className="badge">{roleLabel(w.role)}</span>
      </div>
      <p className="mono faint">{w.port != null ? `${w.host}:${w.port}` : w.host}</p>
      {w.model != null && <p className="faint">{w.model}</p>}
      {w.task_id != null && <p className="mono faint">{`→ ${w.task_id.slice(0, 8)}…`}</p>}
      <p className="when">{relativeTime(w.last_seen, now)}</p>
    </div>
  );
}

function TaskRow({ task: t, now }: { task: DrovelTask; now: number }) {
  const colour = lookup(taskColours, t.status) ?? gray;
  return (
    <div className="list-row card" data-testid="task-row">
      <span className="status-badge" style={{ color: colour, borderColor: colour, background: `${colour}22` }}>
        {t.status.toUpperCase()}
      </span>
      <span className="ellipsis grow">{t.title || t.task_id}</span>
      <span className="badge">{roleLabel(t.role)}</span>
      {t.vm_id && <span className="mono faint">{t.vm_id.slice(0, 8)}</span>}
      <span className="when">{relativeTime(t.updated_at, now)}</span>
    </div>
  );
}

function CreateForm({ reachable, refreshSoon }: { reachable: boolean; refreshSoon: () => void }) {
  const [title, setTitle] = useState('');
  const [role, setRole] = useState<string>('worker');
  const [vmId, setVmId] = useState('');
  const [specId, setSpecId] = useState('');
  const [creating, setCreating] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

  const create = async () => {
    if (title.trim() === '') return;
    setCreating(true);
    setMessage(null);
    setMessage(
      await outcome(async () => {
        await invoke('create_drovel_task', { title: title.trim(), role, vmId: orNull(vmId), specId: orNull(specId) });
        setTitle('');
        setVmId('');
        setSpecId('');
        refreshSoon();
        return 'Task created';
      }),
    );
    setCreating(false);
  };

  return (
    <div className="card form" data-testid="create-form">
      <input className="input" aria-label="Title" placeholder="Title" value={title} onChange={(e) => setTitle(e.target.value)} />
      <select className="input" aria-label="Role" value={role} onChange={(e) => setRole(e.target.value)}>
        {roles.map((r) => (
          <option key={r} value={r}>
            {r[0].toUpperCase() + r.slice(1)}
          </option>
        ))}
      </select>
      <input className="input" aria-label="vm_id (optional)" placeholder="vm_id (optional)" value={vmId} onChange={(e) => setVmId(e.target.value)} />
      <input className="input" aria-label="spec_id (optional)" placeholder="spec_id (optional)" value={specId} onChange={(e) => setSpecId(e.target.value)} />
      <div className="form-actions">
        <Button variant="primary" disabled={creating || title.trim() === '' || !reachable} onClick={create}>
          {creating ? '…' : 'Create'}
        </Button>
        <MessageLine message={message} />
      </div>
    </div>
  );
}

export function DrovelView() {
  const [workers, setWorkers] = useState<DrovelWorker[]>([]);
  const [tasks, setTasks] = useState<DrovelTask[]>([]);
  const [reach, setReach] = useState<Reach>('unknown');
  const [error, setError] = useState<string | null>(null);
  const [formShown, setFormShown] = useState(false);
  const now = useNow(pollMs);
  const later = useLater(refreshAfterCreateMs);

  const refresh = () =>
    Promise.all([invoke('get_drovel_workers', { all: true }), invoke('get_drovel_tasks')]).then(
      ([w, t]) => {
        setWorkers(list(w));
        setTasks(list(t));
        setReach('reachable');
        setError(null);
      },
      (e: unknown) => {
        setReach('unreachable');
        setError(errorText(e));
      },
    );
  usePoll(refresh, pollMs);

  const active = tasks.filter(isActive);
  const finished = tasks.filter(isFinished).slice(0, shownFinished);
  const busy = workers.filter((w) => w.status === 'busy').length;
  const idle = workers.filter((w) => w.status === 'idle').length;
  const pill = pills[reach];

  return (
    <div className="view" data-testid="view-drovel">
      <header className="view-head">
        <div>
          <h2 className="caption">Drovemark</h2>
          <p className="note">
            Distributed worker swarm — VM agents heartbeat here,
            <br />
            receive dispatched tasks, and report status back.
          </p>
        </div>
        <span className="pill" data-testid="reach-pill">
          <StatusDot tone={pill.tone} />
          {pill.label}
        </span>
      </header>
      {error !== null && (
        <div className="card error-panel" role="alert">
          <h3 className="subcaption">Connection Error</h3>
          <p className="mono">{error}</p>
          <p>
            Endpoints: <span className="mono">{`${api}/drovel/workers`}</span> ·{' '}
            <span className="mono">{`${api}/drovel/tasks`}</span>
          </p>
          <Button onClick={() => void refresh()}>Retry</Button>
        </div>
      )}
      <Section caption={`Workers (${workers.length})${workers.length > 0 ? ` ${busy} busy  · ${idle} idle` : ''}`}>
        {workers.length === 0 ? (
          <>
            <p className="empty">No workers registered.</p>
            {reach === 'reachable' && (
              <p className="note">
                Workers join by POSTing to <span className="mono">https://&lt;hub&gt;:4001/drovel/workers/heartbeat</span>{' '}
                with their vm_id, role, host, and port.
              </p>
            )}
          </>
        ) : (
          <div className="grid-2">
            {workers.map((w) => (
              <WorkerCard key={w.vm_id} worker={w} now={now} />
            ))}
          </div>
        )}
      </Section>
      <section className="section">
        <div className="section-head">
          <h2 className="caption">{`Active Tasks (${active.length})`}</h2>
          <Button small onClick={() => setFormShown((s) => !s)}>
            {formShown ? 'Cancel' : '+ New Task'}
          </Button>
        </div>
        {formShown && <CreateForm reachable={reach === 'reachable'} refreshSoon={() => later(() => void refresh())} />}
        {active.length === 0 ? (
          <p className="empty">No active tasks</p>
        ) : (
          active.map((t) => <TaskRow key={t.task_id} task={t} now={now} />)
        )}
      </section>
      {finished.length > 0 && (
        <Section caption={`Completed (${finished.length})`}>
          {finished.map((t) => (
            <TaskRow key={t.task_id} task={t} now={now} />
          ))}
        </Section>
      )}
    </div>
  );
}
