// The pixel agents card: the office canvas, scaled to the body with sharp pixels, and its footer
// (pause, speed, and the number of figures while no hub data came). Workers and tasks are polled
// every 10 s and followed live; the header's status text is published for the title bar.
import { useEffect, useRef, useState } from 'react';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { createViewChannel } from '../viewChannel.ts';
import { useHubPoll } from '../dispatch/useHubPoll.ts';
import { drawOffice, officeHeight, officeWidth } from './drawOffice.ts';
import { OfficeSim, type HubTask, type HubWorker } from './officeSim.ts';
import './pixel.css';

const speeds = [0.5, 1, 2, 4];
const pollPeriod = 10_000;

interface Status {
  text: string;
  tone: 'live' | 'typing';
}
const statusChannel = createViewChannel<Status | null>();

const listOf = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export function PixelAgentsBody({ card }: CardBodyProps) {
  const { invoke, listen } = useCanvasServices();
  const [sim] = useState(() => new OfficeSim(Math.random));
  const [paused, setPaused] = useState(false);
  const [speed, setSpeed] = useState(1);
  const [count, setCount] = useState(3);
  const [live, setLive] = useState(false);
  const [status, setStatus] = useState<Status | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const controls = useRef({ paused, speed });
  controls.current = { paused, speed };
  statusChannel.usePublish(card.id, status);

  useHubPoll(
    pollPeriod,
    (alive) => {
      invoke('hub_get_drovel_workers', { all: true }).then(
        async (workers) => {
          const tasks = await invoke('hub_get_drovel_tasks', {}).catch(() => []);
          if (!alive()) return;
          sim.poll(listOf<HubWorker>(workers), listOf<HubTask>(tasks));
          setLive(sim.live);
        },
        () => {},
      );
    },
    listen,
    {
      'pellmoor:worker_update': (w) => {
        if (w && typeof w === 'object' && typeof (w as HubWorker).vm_id === 'string') sim.workerUpdate(w as HubWorker);
        setLive(sim.live);
      },
      'pellmoor:drovel_task_update': (t) => {
        if (t && typeof t === 'object') sim.taskUpdate(t as HubTask);
      },
      'pellmoor:event': (e) => {
        if (e && typeof e === 'object') sim.hubEvent(e as { hook_event_type?: string; payload?: unknown });
      },
    },
  );

  useEffect(() => sim.setCount(count), [sim, count]);

  useEffect(() => {
    let frame = 0;
    let last = performance.now();
    let shown = '';
    const tick = (now: number) => {
      const { paused: p, speed: s } = controls.current;
      sim.frame((now - last) / 1000, s, p);
      last = now;
      const g = canvas.current?.getContext('2d');
      if (g) drawOffice(g, sim.figures, now / 1000);
      const typing = sim.typing();
      const next: Status | null = sim.anyBound()
        ? { text: `● live · ${typing} typing`, tone: 'live' }
        : typing > 0
          ? { text: `${typing} typing`, tone: 'typing' }
          : null;
      if ((next?.text ?? '') !== shown) {
        shown = next?.text ?? '';
        setStatus(next);
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [sim]);

  return (
    <div className="pixel-agents">
      <div className="pixel-stage">
        <canvas ref={canvas} width={officeWidth} height={officeHeight} className="pixel-canvas" aria-label="office" />
      </div>
      <footer className="pixel-footer">
        <button type="button" className={paused ? 'on' : ''} onClick={() => setPaused(!paused)}>
          {paused ? '▶ Play' : '⏸ Pause'}
        </button>
        <span className="pixel-label">speed</span>
        {speeds.map((s) => (
          <button key={s} type="button" className={s === speed ? 'on' : ''} onClick={() => setSpeed(s)}>
            {s}×
          </button>
        ))}
        {!live && (
          <>
            <span className="pixel-label">agents</span>
            <button type="button" aria-label="fewer agents" onClick={() => setCount(Math.max(1, count - 1))}>
              −
            </button>
            <span className="pixel-count">{count}</span>
            <button type="button" aria-label="more agents" onClick={() => setCount(Math.min(6, count + 1))}>
              +
            </button>
          </>
        )}
      </footer>
    </div>
  );
}

export function PixelAgentsExtra({ card }: CardBodyProps) {
  const status = statusChannel.useValue(card.id);
  if (!status) return null;
  return <span className={`pixel-status ${status.tone}`}>{status.text}</span>;
}
