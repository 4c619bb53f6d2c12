// Writes to one pane leave one at a time, in order, those made meanwhile joined into one; other
// panes and other commands are not held.
import { describe, expect, it } from 'vitest';
import { withOrderedPaneWrites, type PaneWriters } from '../../src/document/orderedPaneWrites.ts';

interface Call {
  command: string;
  args: Record<string, unknown> | undefined;
  answer(ok: boolean): void;
}

// A back end that answers only when the test says so.
function heldBackEnd(panes?: PaneWriters) {
  const calls: Call[] = [];
  const invoke = (command: string, args?: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      calls.push({ command, args, answer: (ok) => (ok ? resolve(null) : reject('no such pane')) });
    });
  return { calls, invoke: withOrderedPaneWrites(invoke, panes) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const sent = (calls: Call[]) => calls.map((c) => `${c.command} ${String(c.args?.id)} ${JSON.stringify(c.args?.data ?? null)}`);

describe('ordered pane writes', () => {
  it('holds later writes to a pane until the one under way is answered, then sends them as one', async () => {
    const { calls, invoke } = heldBackEnd();
    const results: string[] = [];
    const write = (id: string, data: number[]) =>
      invoke('write_pane', { id, data }).then(
        () => results.push(`${id} ${data} ok`),
        (e) => results.push(`${id} ${data} ${e}`),
      );
    void write('p1', [97]);
    void write('p1', [98]);
    void write('p1', [99, 100]);
    void write('p2', [120]);
    void invoke('resize_pane', { id: 'p1', rows: 3, cols: 4 });
    expect(sent(calls)).toEqual(['write_pane p1 [97]', 'write_pane p2 [120]', 'resize_pane p1 null']);

    calls[0].answer(true);
    await flush();
    expect(sent(calls).slice(3)).toEqual(['write_pane p1 [98,99,100]']);
    calls[3].answer(false);
    await flush();
    expect(results).toEqual(['p1 97 ok', 'p1 98 no such pane', 'p1 99,100 no such pane']);

    // Once nothing is under way, the next write leaves at once.
    void write('p1', [101]);
    expect(sent(calls).slice(4)).toEqual(['write_pane p1 [101]']);
  });

  it('passes on calls it cannot read as pane writes', async () => {
    const { calls, invoke } = heldBackEnd();
    void invoke('write_pane', { id: 'p1', data: 'text' });
    void invoke('write_pane', { id: 'p1', data: 'text' });
    void invoke('write_pane');
    expect(calls).toHaveLength(3);
  });

  it('forgets a pane once it is closed, and its waiting write still leaves in turn', async () => {
    const panes: PaneWriters = new Map();
    const { calls, invoke } = heldBackEnd(panes);
    void invoke('write_pane', { id: 'kept', data: [107] });
    const before = panes.size;
    for (const id of ['t1', 't2', 't3']) {
      void invoke('write_pane', { id, data: [97] });
      void invoke('write_pane', { id, data: [98] });
    }
    expect(panes.size).toBe(before + 3);
    for (const id of ['t1', 't2', 't3']) void invoke('close_pane', { id });
    expect(panes.size).toBe(before);
    expect(sent(calls).filter((c) => c.startsWith('close_pane'))).toHaveLength(3);

    // The closed pane's held write goes once the one under way is answered.
    calls.find((c) => c.command === 'write_pane' && c.args?.id === 't1')!.answer(true);
    await flush();
    expect(sent(calls).at(-1)).toBe('write_pane t1 [98]');
    expect(panes.size).toBe(before);
  });
});
