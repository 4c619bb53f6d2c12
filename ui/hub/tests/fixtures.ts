// Small records of the hub's answers, each test changing what it is about.
import type { DrovelTask, DrovelWorker, ModuleStat } from '../src/commands.ts';

export const now = Date.UTC(2026, 0, 1, 12, 0, 0);

export const moduleStat = (over: Partial<ModuleStat>): ModuleStat => ({
  name: 'Lockmere',
  health: 'healthy',
  detail: '',
  event_count: 0,
  last_rx_ms: null,
  is_registered: false,
  ...over,
});

export const worker = (over: Partial<DrovelWorker>): DrovelWorker => ({
  vm_id: 'vm-1',
  role: 'worker',
  host: '10.0.0.5',
  port: 7000,
  status: 'idle',
  task_id: null,
  model: null,
  last_seen: now - 3_000,
  ...over,
});

export const task = (over: Partial<DrovelTask>): DrovelTask => ({
  task_id: 'task-0000001',
  status: 'created',
  role: 'worker',
  vm_id: null,
  spec_id: null,
  title: 'Build it',
  created_at: now - 60_000,
  updated_at: now - 10_000,
  ...over,
});
