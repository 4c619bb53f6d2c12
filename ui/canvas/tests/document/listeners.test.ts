import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isImagePath, onFileDrop, onInject, onPaneExited } from '../../src/document/listeners.ts';
import { fakeBackEnd } from './backEnd.ts';
import { board, card } from './fixtures.ts';

const bytes = (text: string) => Array.from(new TextEncoder().encode(text));

let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('pane-exited', () => {
  const blueprint = (id: string, triggerFromCardId: string | undefined, recipe: unknown) =>
    card(id, 'blueprint', 0, 0, { triggerFromCardId, recipe });
  const doc = board([
    card('t1', 'terminal'),
    card('t2', 'terminal'),
    blueprint('b1', 't1', 'steps: [a]'),
    blueprint('b2', 't1', ''),
    blueprint('b3', 't2', 'steps: [c]'),
    blueprint('b4', 't1', 'steps: [d]'),
    blueprint('b5', undefined, 'steps: [e]'),
    card('x', 'todo', 0, 0, { triggerFromCardId: 't1', recipe: 'steps: [x]' }),
    blueprint('b6', 'x', 'steps: [f]'),
  ]);

  it('runs every non-empty blueprint that waits for the terminal, each with its own run id', () => {
    const backEnd = fakeBackEnd();
    onPaneExited(doc, 't1', backEnd.invoke);
    const runs = backEnd.named('blueprint_run');
    expect(runs.map((args) => args!.yaml)).toEqual(['steps: [a]', 'steps: [d]']);
    const ids = runs.map((args) => String(args!.runId));
    expect(new Set(ids).size).toBe(2);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it.each([
    ['a pane without a terminal card', 'mux-t1-1'],
    ['a card that is no terminal', 'x'],
    ['a payload that is not text', { id: 't1' }],
  ])('ignores %s', (_, payload) => {
    const backEnd = fakeBackEnd();
    onPaneExited(doc, payload, backEnd.invoke);
    expect(backEnd.calls).toEqual([]);
  });

  it('logs a run that fails', async () => {
    const backEnd = fakeBackEnd({ blueprint_run: () => Promise.reject('step 1: unknown kind') });
    onPaneExited(doc, 't2', backEnd.invoke);
    await Promise.resolve();
    expect(error).toHaveBeenCalledWith('[canvas] blueprint_run of b3 failed:', 'step 1: unknown kind');
  });
});

describe('murmelle:inject', () => {
  const doc = board([card('t', 'terminal'), card('n', 'markdown-pad')], { focusedId: 't' });

  it.each([
    ['with enter: the text, then a carriage return', true, [['t', bytes('grüß dich')], ['t', [13]]]],
    ['without enter: the text alone', false, [['t', bytes('grüß dich')]]],
    ['with an enter that is not true: the text alone', 'yes', [['t', bytes('grüß dich')]]],
  ])('%s', async (_, enter, writes) => {
    const backEnd = fakeBackEnd();
    await onInject(doc, { text: 'grüß dich', enter }, backEnd.invoke);
    expect(backEnd.named('write_pane').map((args) => [args!.id, args!.data])).toEqual(writes);
  });

  it.each([
    ['no card is focused', { ...doc, focusedId: '' }, { text: 'hi', enter: true }],
    ['the payload has no text', doc, { enter: true }],
    ['the payload is not an object', doc, 'hi'],
  ])('sends nothing when %s', async (_, at, payload) => {
    const backEnd = fakeBackEnd();
    await onInject(at, payload, backEnd.invoke);
    expect(backEnd.calls).toEqual([]);
  });

  it('sends no carriage return after a refused text, and logs the refusal', async () => {
    const backEnd = fakeBackEnd({ write_pane: () => Promise.reject('pane n is not a terminal') });
    await onInject({ ...doc, focusedId: 'n' }, { text: 'hi', enter: true }, backEnd.invoke);
    expect(backEnd.calls).toHaveLength(1);
    expect(error).toHaveBeenCalledWith('[canvas] write_pane n failed:', 'pane n is not a terminal');
  });
});

describe('window:file-drop', () => {
  it.each([
    ['/a/shot.PNG', true],
    ['/a/photo.final.jpeg', true],
    ['/a/notes.txt', false],
    ['/a/dir.png/readme', false],
    ['/a/png', false],
    ['/a/pic.AVIF', true],
  ])('%s is an image: %s', (path, image) => {
    expect(isImagePath(path)).toBe(image);
  });

  // The board area starts 32 px below the window's top; the view is (100, 50, 0.5).
  const offset = { x: 0, y: 32 };
  const view = { panX: 100, panY: 50, scale: 0.5 };
  const projects = [
    { id: 'open', name: 'open', collapsed: false, color: 'cyan' },
    { id: 'shut', name: 'shut', collapsed: true, color: 'red' },
  ];
  const doc = board(
    [
      card('pad', 'markdown-pad', 0, 0, { width: 4000, height: 4000 }),
      // drawn at (100, 50) to (150, 100)
      card('near', 'terminal', 0, 0, { projectId: 'open' }),
      // drawn at (600, 550) to (650, 600), but its project is collapsed
      card('hidden', 'terminal', 1000, 1000, { projectId: 'shut' }),
      // pinned: drawn at its own (300, 250), 100 × 100
      card('pinned', 'terminal', 300, 250, { projectId: 'shut', pinned: true }),
      card('focused', 'terminal', 2000, 2000, { projectId: 'open' }),
    ],
    { canvasView: view, projects, focusedId: 'focused' },
  );
  const drop = (paths: unknown, x: number, y: number, at = doc) => {
    const backEnd = fakeBackEnd();
    const target = onFileDrop(at, { paths, position: { x, y } }, offset, backEnd.invoke);
    return { target, writes: backEnd.named('write_pane').map((args) => [args!.id, args!.data]) };
  };

  it.each([
    ['on an unpinned terminal, by the view', 120, 82, 'near'],
    ['just outside it', 150, 82, 'focused'],
    ['on a pinned terminal, by its own place', 310, 282, 'pinned'],
    ['on a terminal of a collapsed project: the focused one', 610, 582, 'focused'],
  ])('drops %s', (_, x, y, target) => {
    expect(drop(['/tmp/a.png', '/tmp/notes.txt', '/tmp/b c.GIF'], x, y)).toEqual({
      target,
      writes: [[target, bytes('/tmp/a.png /tmp/b c.GIF')]],
    });
  });

  it.each([
    ['no image among the paths', ['/tmp/notes.txt'], doc],
    ['paths that are not text', [7, null], doc],
    ['no terminal hit and a focused card that is no terminal', ['/tmp/a.png'], { ...doc, focusedId: 'pad' }],
  ])('ignores a drop with %s', (_, paths, at) => {
    expect(drop(paths, 1000, 1000, at)).toEqual({ target: null, writes: [] });
  });

  it.each([
    ['no position', { paths: ['/tmp/a.png'] }],
    ['a position that is not a number', { paths: ['/tmp/a.png'], position: { x: '1', y: 2 } }],
    ['paths that are not a list', { paths: '/tmp/a.png', position: { x: 1, y: 2 } }],
  ])('ignores a payload with %s', (_, payload) => {
    const backEnd = fakeBackEnd();
    expect(onFileDrop(doc, payload, offset, backEnd.invoke)).toBeNull();
    expect(backEnd.calls).toEqual([]);
  });
});
