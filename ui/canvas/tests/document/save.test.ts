import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as op from '../../src/document/operations.ts';
import { createSaveScheduler, notSetAsideText, serializeDocument } from '../../src/document/save.ts';
import { fakeBackEnd } from './backEnd.ts';
import { firstLaunch } from './fixtures.ts';

const keys = [
  'version',
  'cards',
  'wires',
  'canvasView',
  'projects',
  'focusedId',
  'themeId',
  'skinId',
  'terminalAlpha',
  'customColors',
  'showNavigator',
];

describe('serializeDocument', () => {
  it('writes version 1 and the keys in their order, compactly', () => {
    const doc = { ...firstLaunch(), version: 7 as 1, showNavigator: false };
    const scrambled = Object.fromEntries(Object.entries(doc).reverse()) as typeof doc;
    const text = serializeDocument(scrambled);
    expect(Object.keys(JSON.parse(text))).toEqual(keys);
    expect(text.startsWith('{"version":1,"cards":[{"id":"preset-1001",')).toBe(true);
    expect(text).not.toMatch(/\n|": /);
    expect(JSON.parse(text)).toEqual({ ...doc, version: 1 });
  });
});

describe('the save scheduler', () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    error = vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const renamed = (name: string) => op.renameProject(firstLaunch(), 'proj1', name);
  const savedNames = (backEnd: ReturnType<typeof fakeBackEnd>) =>
    backEnd.named('save_canvas_state').map((args) => JSON.parse(String(args!.state)).projects[0].name);

  it('saves once, 500 ms after the last of five changes 100 ms apart', async () => {
    const backEnd = fakeBackEnd();
    const scheduler = createSaveScheduler(backEnd.invoke);
    for (const n of [1, 2, 3, 4, 5]) {
      scheduler.changed(renamed(`v${n}`));
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(399);
    expect(backEnd.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(savedNames(backEnd)).toEqual(['v5']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(backEnd.calls).toHaveLength(1);
  });

  it('saves at once when asked, in place of the pending save', async () => {
    const backEnd = fakeBackEnd();
    const scheduler = createSaveScheduler(backEnd.invoke);
    scheduler.changed(renamed('pending'));
    scheduler.saveNow(renamed('now'));
    await vi.advanceTimersByTimeAsync(0);
    expect(savedNames(backEnd)).toEqual(['now']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(backEnd.calls).toHaveLength(1);
  });

  it('drops a pending save when cancelled', async () => {
    const backEnd = fakeBackEnd();
    const scheduler = createSaveScheduler(backEnd.invoke);
    scheduler.changed(renamed('gone'));
    scheduler.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(backEnd.calls).toEqual([]);
  });

  it('sends one save only after the one before it has answered', async () => {
    const backEnd = fakeBackEnd();
    backEnd.hold('save_canvas_state');
    const scheduler = createSaveScheduler(backEnd.invoke);
    scheduler.saveNow(renamed('first'));
    scheduler.saveNow(renamed('second'));
    await vi.advanceTimersByTimeAsync(0);
    expect(savedNames(backEnd)).toEqual(['first']);
    backEnd.settle('save_canvas_state').resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(savedNames(backEnd)).toEqual(['first', 'second']);
  });

  it('sets the stored file aside once, before the first save', async () => {
    const backEnd = fakeBackEnd();
    const scheduler = createSaveScheduler(backEnd.invoke);
    scheduler.setAsideFirst();
    scheduler.saveNow(renamed('a'));
    scheduler.saveNow(renamed('b'));
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.commands()).toEqual(['set_aside_canvas_state', 'save_canvas_state', 'save_canvas_state']);
  });

  it('saves nothing over a stored file it could not set aside, shows why, and saves once a set-aside succeeds', async () => {
    let aside: () => Promise<unknown> = () => Promise.reject('rename: permission denied');
    const backEnd = fakeBackEnd({ set_aside_canvas_state: () => aside() });
    const problems: (string | null)[] = [];
    const scheduler = createSaveScheduler(backEnd.invoke, 500, (text) => problems.push(text));
    scheduler.setAsideFirst();
    scheduler.saveNow(renamed('a'));
    scheduler.changed(renamed('b'));
    await vi.advanceTimersByTimeAsync(500);
    expect(backEnd.commands()).toEqual(['set_aside_canvas_state', 'set_aside_canvas_state']);
    expect(problems).toEqual([notSetAsideText('rename: permission denied'), notSetAsideText('rename: permission denied')]);
    expect(error).toHaveBeenCalledWith('[canvas] set_aside_canvas_state failed:', 'rename: permission denied');
    aside = () => Promise.resolve('/data/canvas_state.json.1.unread');
    scheduler.changed(renamed('c'));
    scheduler.saveNow(renamed('d'));
    await vi.advanceTimersByTimeAsync(0);
    expect(backEnd.commands().slice(2)).toEqual(['set_aside_canvas_state', 'save_canvas_state']);
    expect(savedNames(backEnd)).toEqual(['d']);
    expect(problems.at(-1)).toBeNull();
  });

  it('logs a failed save and saves again at the next change', async () => {
    let fail = true;
    const save = () => (fail ? Promise.reject('No such file or directory') : Promise.resolve(null));
    const backEnd = fakeBackEnd({ save_canvas_state: save });
    const scheduler = createSaveScheduler(backEnd.invoke);
    scheduler.changed(renamed('a'));
    await vi.advanceTimersByTimeAsync(500);
    expect(error).toHaveBeenCalledWith('[canvas] save_canvas_state failed:', 'No such file or directory');
    fail = false;
    scheduler.changed(renamed('b'));
    await vi.advanceTimersByTimeAsync(500);
    expect(savedNames(backEnd)).toEqual(['a', 'b']);
    expect(error).toHaveBeenCalledOnce();
  });
});
