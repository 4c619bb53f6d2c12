// The Status view: which modules talk to the hub, its fixed endpoints and a summary of the worker
// swarm, polled every 5 seconds while the view is shown.
import { useState } from 'react';
import { Button, MessageLine, relativeTime, Section, StatusDot, useNow, type DotTone, type Message } from '@belmorix/kit';
import { invoke, type DrovelTask, type DrovelWorker, type ModuleStat } from '../commands.ts';
import { isActive, list, roleSign, workerTone } from '../ui/drovel.ts';
import { endpoints } from '../ui/endpoints.ts';
import { grouped } from '../ui/format.ts';
import { Lamp, type LampState } from '../ui/Lamp.tsx';
import { outcome } from '../ui/outcome.ts';
import { usePoll } from '../ui/poll.ts';
import { lookup } from '../ui/lookup.ts';

const columns = ['Module', 'RX', 'REG', 'Events', 'Last seen'];

export const pollMs = 5_000;
// Traffic this recent lights the receive lamp.
const freshMs = 30_000;

function healthTone(health: string): DotTone {
  return lookup<DotTone>({ healthy: 'green', idle: 'yellow', unhealthy: 'red' }, health) ?? 'gray';
}

function rxState(m: ModuleStat, now: number): LampState {
  if (m.last_rx_ms != null && now - m.last_rx_ms < freshMs) return 'blink';
  return m.event_count > 0 ? 'dim' : 'dark';
}

function ModuleRow({ module: m, now, configure }: { module: ModuleStat; now: number; configure: React.ReactNode }) {
  return (
    <div className="module-row card" data-testid="module-row">
      <span className="module-name">
        <StatusDot tone={healthTone(m.health)} />
        <span className="name">{m.name}</span>
        {m.detail !== '' && <span className="detail">{m.detail}</span>}
        {m.name === 'Claude Code' && configure}
      </span>
      <Lamp color="green" state={rxState(m, now)} title={`RX: ${m.event_count} events`} />
      <Lamp
        color="blue"
        state={m.is_registered ? 'lit' : 'dark'}
        title={m.is_registered ? 'Registered with hub' : 'Not registered'}
      />
      <span className="mono count">{m.event_count > 0 ? grouped(m.event_count) : '—'}</span>
      <span className="when">{relativeTime(m.last_rx_ms, now)}</span>
    </div>
  );
}

function swarmTone(workers: DrovelWorker[]): DotTone {
  if (workers.length === 0) return 'gray';
  return workers.some((w) => w.status === 'busy') ? 'yellow' : 'green';
}

function Drovemark({ workers, tasks, now }: { workers: DrovelWorker[]; tasks: DrovelTask[]; now: number }) {
  const active = tasks.filter(isActive);
  const up = workers.filter((w) => w.status !== 'offline').length;
  return (
    <Section caption="Drovemark">
      <p className="summary" data-testid="swarm-summary">
        <StatusDot tone={swarmTone(workers)} />
        {`${up}/${workers.length} workers  · ${active.length} active tasks`}
      </p>
      {workers.length === 0 ? (
        <p className="empty">No workers registered</p>
      ) : (
        workers.map((w) => (
          <div key={w.vm_id} className="list-row card" data-testid="swarm-worker">
            <StatusDot tone={workerTone(w.status)} />
            <span className="mono grow">{`${roleSign(w.role)} ${w.vm_id}`}</span>
            <span className="faint">{`${w.model ?? w.role}${w.task_id ? ' · busy' : ''}`}</span>
            <span className="when">{relativeTime(w.last_seen, now)}</span>
          </div>
        ))
      )}
      {active.length > 0 && (
        <>
          <h3 className="subcaption">Active Tasks</h3>
          {active.map((t) => (
            <div key={t.task_id} className="list-row card" data-testid="swarm-task">
              <StatusDot tone={t.status === 'in_progress' ? 'yellow' : 'gray'} />
              <span className="grow">{t.title || t.task_id.slice(0, 8)}</span>
              <span className="faint">{t.role}</span>
              <span className="when">{relativeTime(t.updated_at, now)}</span>
            </div>
          ))}
        </>
      )}
    </Section>
  );
}

export function StatusView() {
  const [modules, setModules] = useState<ModuleStat[]>([]);
  const [workers, setWorkers] = useState<DrovelWorker[]>([]);
  const [tasks, setTasks] = useState<DrovelTask[]>([]);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const now = useNow(1_000);

  // A failed poll keeps what the view shows.
  usePoll(() => {
    invoke('get_module_stats').then(setModules, () => {});
  }, pollMs);
  usePoll(() => {
    Promise.all([invoke('get_drovel_workers', { all: true }), invoke('get_drovel_tasks')]).then(([w, t]) => {
      setWorkers(list(w));
      setTasks(list(t));
    }, () => {});
  }, pollMs);

  const configure = async () => {
    setBusy(true);
    setMessage(null);
    setMessage(await outcome(() => invoke('configure_claude_code')));
    setBusy(false);
  };

  return (
    <div className="view" data-testid="view-status">
      <Section caption="Module Connections">
        <div className="module-row module-head">
          {columns.map((c) => (
            <span key={c}>{c}</span>
          ))}
        </div>
        {modules.map((m) => (
          <ModuleRow
            key={m.name}
            module={m}
            now={now}
            configure={
              <Button small disabled={busy} onClick={configure}>
                {busy ? '…' : 'Configure'}
              </Button>
            }
          />
        ))}
        <MessageLine message={message} />
      </Section>
      <Section caption="Pellmoor Endpoints">
        <div className="cards">
          {endpoints.map(({ port, caption }) => (
            <div key={port} className="card endpoint">
              <span className="endpoint-port mono">{port}</span>
              <span className="endpoint-caption">{caption}</span>
            </div>
          ))}
        </div>
      </Section>
      <Drovemark workers={workers} tasks={tasks} now={now} />
    </div>
  );
}
