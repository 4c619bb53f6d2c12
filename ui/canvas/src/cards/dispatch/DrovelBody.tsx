// The dispatch card's front: the goal field with its design attachment, the goals submitted from
// here, the approval requests with their answers, the worker pool by role and the tasks.
import { useRef, useState, type ChangeEvent, type KeyboardEvent, type ReactNode } from 'react';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { createViewChannel } from '../viewChannel.ts';
import { useNow } from '@belmorix/kit';
import {
  ageText,
  dataUrlBody,
  poolGroups,
  roleGlyph,
  splitTasks,
  taskColor,
  workerColor,
  type Approval,
  type Task,
  type Worker,
} from './dispatchModel.ts';
import { useDispatch, type Design } from './useDispatch.ts';
import './dispatch.css';

const designTypes = 'image/*,.pdf,.fig,.sketch,.xd,.svg,.ai,.psd,.json';
const workersChannel = createViewChannel<readonly Worker[]>();

function Section({ label, count, children }: { label: string; count?: number; children: ReactNode }) {
  return (
    <section className="drovel-section">
      <h3>
        {label}
        {count !== undefined && ` (${count})`}
      </h3>
      {children}
    </section>
  );
}

function ApprovalRow({ approval, onAnswer }: { approval: Approval; onAnswer(a: { approved: boolean; reason?: string }): void }) {
  const [rejecting, setRejecting] = useState(false);
  const [reason, setReason] = useState('');
  const send = () => onAnswer({ approved: false, reason });
  return (
    <div className="drovel-approval">
      <div className="drovel-approval-title">⚠ {approval.title}</div>
      {approval.vmId && <div className="drovel-approval-vm">⚔ {approval.vmId}</div>}
      {approval.message && <div className="drovel-approval-message">{approval.message}</div>}
      {rejecting ? (
        <div className="drovel-approval-buttons">
          <input
            autoFocus
            placeholder="Reason (optional)"
            value={reason}
            onChange={(e) => setReason(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') send();
              if (e.key === 'Escape') {
                setReason('');
                setRejecting(false);
              }
            }}
          />
          <button type="button" onClick={send}>
            Send
          </button>
        </div>
      ) : (
        <div className="drovel-approval-buttons">
          <button type="button" className="approve" onClick={() => onAnswer({ approved: true })}>
            Approve
          </button>
          <button type="button" className="reject" onClick={() => setRejecting(true)}>
            Reject
          </button>
        </div>
      )}
    </div>
  );
}

function TaskRow({ task, now }: { task: Task; now: number }) {
  const color = taskColor(task.status);
  return (
    <div className="drovel-task">
      <div className="drovel-task-line">
        <span className="drovel-task-status" style={{ color, background: `color-mix(in srgb, ${color} 10%, transparent)` }}>
          {task.status.toUpperCase()}
        </span>
        <span className="drovel-task-title">{task.title || task.task_id}</span>
        <span className="drovel-age">{ageText(task.updated_at, now)}</span>
      </div>
      {task.progress && <div className="drovel-task-progress">{task.progress}</div>}
    </div>
  );
}

function Pool({ workers, now }: { workers: readonly Worker[]; now: number }) {
  const [open, setOpen] = useState(false);
  const groups = poolGroups(workers);
  return (
    <section className="drovel-section">
      <h3 className="drovel-pool-header" onClick={() => setOpen(!open)}>
        {open ? '▾' : '▸'} Pool{workers.length > 0 && ` (${workers.length})`}
      </h3>
      {groups.length === 0 && <div className="drovel-empty">No workers</div>}
      {groups.map((g) => (
        <div key={g.role} className="drovel-group">
          <span>{roleGlyph(g.role) ?? g.role[0]}</span>
          <span className="drovel-group-role">{g.role}</span>
          <span className="drovel-bar">
            <span
              style={{ width: `${(g.idle / g.total) * 100}%`, background: g.busy > 0 ? 'var(--warning)' : 'var(--success)' }}
            />
          </span>
          <span>
            {g.idle}/{g.total}
          </span>
          {g.busy > 0 && <span className="drovel-busy">{g.busy} busy</span>}
        </div>
      ))}
      {open &&
        workers.map((w) => (
          <div key={w.vm_id} className="drovel-worker">
            <span
              className="drovel-dot"
              style={{ background: workerColor(w.status), boxShadow: w.status === 'offline' ? 'none' : `0 0 4px ${workerColor(w.status)}` }}
            />
            <span>
              {roleGlyph(w.role) ?? ''} {w.vm_id}
            </span>
            {w.task_id && <span className="drovel-worker-task">{w.task_id.slice(0, 8)}</span>}
            <span className="drovel-age">{ageText(w.last_seen, now)}</span>
          </div>
        ))}
    </section>
  );
}

export function DrovelBody({ card, beginMove }: CardBodyProps) {
  const { state, submitting, notice, submit, answer } = useDispatch();
  const [text, setText] = useState('');
  const [design, setDesign] = useState<Design | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  // Re-drawn every second so the ages move on.
  const now = useNow(1000);
  workersChannel.usePublish(card.id, state.workers);
  const { active, done } = splitTasks(state.tasks);

  const go = async () => {
    if (await submit(text, design)) {
      setText('');
      setDesign(null);
    }
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void go();
    }
  };
  const attach = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () =>
      setDesign({ name: file.name, dataBase64: dataUrlBody(String(reader.result)), mimeType: file.type || 'application/octet-stream' });
    reader.readAsDataURL(file);
  };

  return (
    // A press anywhere but on a control moves the card.
    <div className="drovel" onPointerDown={beginMove}>
      <Section label="Submit Goal">
        <div className="drovel-goal">
          <textarea placeholder="Describe a goal for the Queen…" value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKey} />
          <button type="button" title="Upload a design" className={design ? 'attached' : ''} onClick={() => chooser.current?.click()}>
            ⬆
          </button>
          <button type="button" title="Submit goal" disabled={!text.trim() || submitting} onClick={() => void go()}>
            ▶
          </button>
          <input ref={chooser} type="file" accept={designTypes} hidden onChange={attach} />
        </div>
        {design && (
          <div className="drovel-chip">
            ⬆ {design.name}
            <button type="button" aria-label="Remove design" onClick={() => setDesign(null)}>
              ×
            </button>
          </div>
        )}
        {notice && <div className={notice.ok ? 'drovel-notice' : 'drovel-notice failed'}>{notice.text}</div>}
      </Section>
      {state.goals.length > 0 && (
        <Section label="Goals" count={state.goals.length}>
          {state.goals.map((g) => (
            <div key={`${g.goal_id}-${g.submittedAt}`} className={`drovel-goal-row ${g.status}`}>
              <span className="drovel-goal-mark">{g.status === 'complete' ? '✓' : g.status === 'failed' ? '✗' : '…'}</span>
              <span className="drovel-goal-text">{g.text}</span>
              <span className="drovel-age">{ageText(g.submittedAt, now)}</span>
            </div>
          ))}
        </Section>
      )}
      {state.approvals.length > 0 && (
        <Section label="⚠ Awaiting Approval" count={state.approvals.length}>
          {state.approvals.map((a) => (
            <ApprovalRow key={a.eventId} approval={a} onAnswer={(r) => void answer(a.eventId, r)} />
          ))}
        </Section>
      )}
      <Pool workers={state.workers} now={now} />
      <Section label="Active Tasks" count={active.length}>
        {active.length === 0 ? <div className="drovel-empty">Idle</div> : active.map((t) => <TaskRow key={t.task_id} task={t} now={now} />)}
      </Section>
      {done.length > 0 && (
        <Section label="Recent Done">
          <div className="drovel-done">
            {done.map((t) => (
              <TaskRow key={t.task_id} task={t} now={now} />
            ))}
          </div>
        </Section>
      )}
    </div>
  );
}

export const DrovelTitle = () => <span>Drovemark</span>;

export function DrovelExtra({ card }: CardBodyProps) {
  const workers = workersChannel.useValue(card.id) ?? [];
  if (workers.length === 0) return null;
  const busy = workers.filter((w) => w.status === 'busy').length;
  const idle = workers.filter((w) => w.status === 'idle').length;
  return busy > 0 ? <span className="drovel-busy">{busy} busy</span> : <span className="drovel-idle">{idle} idle</span>;
}
