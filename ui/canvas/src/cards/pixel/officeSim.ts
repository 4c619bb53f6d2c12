// The office as the card runs it: the figures, the bindings of worker machines to figures, and
// the queue of hub changes, which only the next frame applies, so a frame never sees half an
// update.
import { applyChange, maxFigures, newFigure, stepFigure, stepCap, type Figure, type OfficeChange, type Random } from './office.ts';

export interface HubWorker {
  vm_id: string;
  role?: string;
  status?: string;
}

export interface HubTask {
  vm_id?: string | null;
  status?: string;
  title?: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
const working = new Set(['claimed', 'in_progress']);
const finished = new Set(['complete', 'approved', 'rejected', 'merged']);

export class OfficeSim {
  readonly figures: Figure[] = [];
  // The machine bound to each figure, by figure number, as queued.
  private readonly bound: string[] = [];
  private readonly queue: OfficeChange[] = [];
  live = false;

  constructor(
    private readonly random: Random,
    unbound = 3,
  ) {
    this.setCount(unbound);
  }

  // Figures added or dropped at the end; only while no hub data arrived.
  setCount(n: number): void {
    if (this.live) return;
    const count = Math.max(1, Math.min(maxFigures, n));
    while (this.figures.length < count) this.figures.push(newFigure(this.figures.length, this.random));
    this.figures.length = count;
  }

  private bind(worker: HubWorker, figure: number): void {
    this.bound[figure] = worker.vm_id;
    this.queue.push({ kind: 'bind', machineId: worker.vm_id, role: text(worker.role), figure });
    this.queue.push({ kind: 'status', machineId: worker.vm_id, status: text(worker.status) });
  }

  private taskChange(task: HubTask): void {
    const machineId = text(task.vm_id);
    const status = text(task.status);
    if (!machineId) return;
    if (working.has(status)) this.queue.push({ kind: 'task', machineId, title: text(task.title) });
    else if (finished.has(status)) this.queue.push({ kind: 'task', machineId, title: '' });
  }

  poll(workers: readonly HubWorker[], tasks: readonly HubTask[]): void {
    if (workers.length === 0) return;
    const sorted = [...workers].sort((a, b) => text(a.vm_id).localeCompare(text(b.vm_id)));
    sorted.slice(0, maxFigures).forEach((w, i) => this.bind(w, i));
    for (const task of tasks) if (working.has(text(task.status))) this.taskChange(task);
    this.live = true;
  }

  workerUpdate(worker: HubWorker): void {
    if (this.bound.includes(worker.vm_id))
      this.queue.push({ kind: 'status', machineId: worker.vm_id, status: text(worker.status) });
    else if (this.bound.length < maxFigures) this.bind(worker, this.bound.length);
    this.live = true;
  }

  taskUpdate(task: HubTask): void {
    this.taskChange(task);
  }

  hubEvent(event: { hook_event_type?: string; payload?: unknown }): void {
    const payload = (event.payload ?? {}) as Record<string, unknown>;
    const machineId = text(payload.vm_id);
    if (event.hook_event_type === 'task.progress') {
      const said = text(payload.message) || text(payload.progress);
      if (!said) return;
      const speaker = machineId || this.figures.find((f) => f.workerStatus === 'busy')?.machineId;
      if (speaker) this.queue.push({ kind: 'speech', machineId: speaker, text: said });
    } else if (event.hook_event_type === 'hitl.requested' && machineId) {
      this.queue.push({ kind: 'speech', machineId, text: '⚠ waiting' });
    }
  }

  // One frame: the queued changes, then (unless paused) every figure by the capped step.
  frame(seconds: number, speed: number, paused: boolean): void {
    for (const change of this.queue.splice(0)) applyChange(this.figures, change, this.random);
    if (paused) return;
    const dt = Math.min(stepCap, Math.max(0, seconds)) * speed;
    for (const f of this.figures) stepFigure(f, dt, this.random);
  }

  typing(): number {
    return this.figures.filter((f) => f.state === 'type').length;
  }

  anyBound(): boolean {
    return this.figures.some((f) => f.machineId !== undefined);
  }
}
