// The office as the card runs it: how hub data bind workers to figures and reach them only at the
// next frame, the unbound count, and who speaks for a progress report.
import { describe, expect, it } from 'vitest';
import { OfficeSim } from '../../../src/cards/pixel/officeSim.ts';
import { seeded } from './seeded.ts';

const worker = (vm_id: string, status = 'idle', role = 'worker') => ({ vm_id, role, status });
const bound = (sim: OfficeSim) => sim.figures.map((f) => f.machineId ?? null);

describe('unbound figures', () => {
  it.each([
    [[], 3],
    [[5], 5],
    [[9], 6],
    [[0], 1],
    [[-3, 4], 4],
  ])('counts %j give %i figures', (counts, n) => {
    const sim = new OfficeSim(seeded(1));
    for (const count of counts) sim.setCount(count);
    expect(sim.figures.map((f) => f.number)).toEqual([...Array(n).keys()]);
  });

  it('are no longer added or dropped once hub data came', () => {
    const sim = new OfficeSim(seeded(1));
    sim.workerUpdate(worker('vm-1'));
    sim.setCount(6);
    sim.setCount(1);
    expect(sim.figures).toHaveLength(3);
  });
});

describe('binding', () => {
  it('binds the first six workers of a poll in vm_id order, and no seventh', () => {
    const sim = new OfficeSim(seeded(2), 1);
    sim.poll(['g', 'c', 'a', 'f', 'b', 'e', 'd'].map((id) => worker(id)), []);
    // Nothing reaches the figures before the next frame.
    expect(bound(sim)).toEqual([null]);
    sim.frame(0.016, 1, false);
    expect(bound(sim)).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(sim.live).toBe(true);
    sim.workerUpdate(worker('g', 'busy'));
    sim.frame(0.016, 1, false);
    expect(sim.figures.find((f) => f.machineId === 'g')).toBeUndefined();
  });

  it('binds a live worker to the next figure, and later updates change only its status', () => {
    const sim = new OfficeSim(seeded(3), 1);
    sim.workerUpdate(worker('vm-x', 'busy', 'scout'));
    sim.workerUpdate(worker('vm-y', 'idle', 'queen'));
    sim.workerUpdate(worker('vm-x', 'offline', 'scout'));
    sim.frame(0.016, 1, true);
    expect(sim.figures.map((f) => [f.machineId, f.role, f.workerStatus])).toEqual([
      ['vm-x', 'scout', 'offline'],
      ['vm-y', 'queen', 'idle'],
    ]);
  });

  it('an empty poll changes nothing', () => {
    const sim = new OfficeSim(seeded(3));
    sim.poll([], [{ vm_id: 'a', status: 'claimed', title: 't' }]);
    sim.frame(0.016, 1, false);
    expect([sim.live, bound(sim)]).toEqual([false, [null, null, null]]);
  });
});

describe('tasks and speech', () => {
  const twoBound = () => {
    const sim = new OfficeSim(seeded(4), 1);
    sim.poll([worker('vm-a', 'idle'), worker('vm-b', 'busy')], [
      { vm_id: 'vm-a', status: 'in_progress', title: 'Write the parser' },
      { vm_id: 'vm-b', status: 'complete', title: 'Old' },
    ]);
    sim.frame(0.016, 1, false);
    return sim;
  };
  const seen = (sim: OfficeSim) => sim.figures.map((f) => [f.machineId, f.taskTitle, f.speech, f.speechTimer]);

  it.each([
    ['a progress message to its machine', { hook_event_type: 'task.progress', payload: { vm_id: 'vm-a', message: 'halfway' } }, 0, 'halfway'],
    ['a progress text without machine, through the first busy figure', { hook_event_type: 'task.progress', payload: { progress: '50%' } }, 1, '50%'],
    ['an approval request', { hook_event_type: 'hitl.requested', payload: { vm_id: 'vm-b' } }, 1, '⚠ waiting'],
  ])('%s', (_, event, figure, said) => {
    const sim = twoBound();
    sim.hubEvent(event);
    sim.frame(0.016, 1, true);
    expect(sim.figures[figure].speech).toBe(said);
    expect(sim.figures[figure].speechTimer).toBe(4);
    expect(sim.figures[1 - figure].speech).toBeUndefined();
  });

  it.each([
    ['an empty progress', { hook_event_type: 'task.progress', payload: { vm_id: 'vm-a', message: '' } }],
    ['an approval request without machine', { hook_event_type: 'hitl.requested', payload: {} }],
    ['another type', { hook_event_type: 'Stop', payload: { vm_id: 'vm-a', message: 'x' } }],
  ])('%s says nothing', (_, event) => {
    const sim = twoBound();
    sim.hubEvent(event);
    sim.frame(0.016, 1, true);
    expect(sim.figures.map((f) => f.speech)).toEqual([undefined, undefined]);
  });

  it('shows the titles of claimed and running tasks and clears them when they end', () => {
    const sim = twoBound();
    expect(seen(sim).map(([m, t]) => [m, t])).toEqual([
      ['vm-a', 'Write the parser'],
      ['vm-b', undefined],
    ]);
    sim.taskUpdate({ vm_id: 'vm-b', status: 'claimed', title: 'Next' });
    sim.taskUpdate({ vm_id: 'vm-a', status: 'merged', title: 'Write the parser' });
    sim.taskUpdate({ vm_id: 'vm-a', status: 'created', title: 'ignored' });
    sim.frame(0.016, 1, true);
    expect(seen(sim).map(([m, t]) => [m, t])).toEqual([
      ['vm-a', undefined],
      ['vm-b', 'Next'],
    ]);
  });
});

describe('frames', () => {
  it('cap the step at 0.1 s times the speed, and a pause holds every figure', () => {
    const sim = new OfficeSim(seeded(9), 1);
    sim.workerUpdate(worker('vm-a', 'busy'));
    sim.frame(0.001, 1, false);
    const f = sim.figures[0];
    const at = { x: f.x, y: f.y };
    sim.frame(5, 4, true);
    expect({ x: f.x, y: f.y }).toEqual(at);
    sim.frame(5, 2, false);
    // 0.1 s at twice the speed is 19.2 pixels at most.
    expect(Math.hypot(f.x - at.x, f.y - at.y)).toBeLessThanOrEqual(19.2 + 1e-9);
    expect(Math.hypot(f.x - at.x, f.y - at.y)).toBeGreaterThan(0);
  });
});
