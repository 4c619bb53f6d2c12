import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notSetAsideText } from '../../src/document/save.ts';
import { useCanvasDocument } from '../../src/document/useCanvasDocument.ts';
import { fakeBackEnd } from './backEnd.ts';
import { card, window } from './fixtures.ts';

type BackEnd = ReturnType<typeof fakeBackEnd>;

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const stored = (fields: object) => JSON.stringify({ version: 1, ...fields });
const answer = (text: string | null) => ({ load_canvas_state: () => Promise.resolve(text) });
const saves = (backEnd: BackEnd) => backEnd.named('save_canvas_state').map((args) => JSON.parse(String(args!.state)));

function mount(backEnd: BackEnd) {
  const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
  return renderHook(
    () =>
      useCanvasDocument({
        invoke: backEnd.invoke,
        listen: backEnd.listen,
        boardArea: () => ({ width: 1200, height: 800 }),
        boardOffset: () => ({ x: 0, y: 32 }),
        windowSize: () => window,
      }),
    { wrapper: strict },
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading', () => {
  it('loads once, applies the stored document and writes it back, normalised, 500 ms later', async () => {
    const cards = [card('t', 'terminal'), card('s', 'settings')];
    const backEnd = fakeBackEnd(answer(stored({ cards, canvasView: { panX: 0, panY: 0, scale: 2 } })));
    const { result } = mount(backEnd);
    expect(result.current.loaded).toBe(false);
    await elapse();
    expect(backEnd.named('load_canvas_state')).toHaveLength(1);
    expect(result.current).toMatchObject({ loaded: true, viewRevision: 1 });
    expect(result.current.doc.cards.map((c) => c.id)).toEqual(['t', 'minimap-persistent']);
    await elapse(499);
    expect(saves(backEnd)).toEqual([]);
    await elapse(1);
    expect(saves(backEnd).map((doc) => doc.cards.map((c: { id: string }) => c.id))).toEqual([['t', 'minimap-persistent']]);
  });

  it('saves nothing before loading has finished, and nothing after it until a change', async () => {
    const backEnd = fakeBackEnd();
    backEnd.hold('load_canvas_state');
    const { result } = mount(backEnd);
    act(() => result.current.ops.renameCard('preset-1003', 'build'));
    await elapse(2000);
    act(() => backEnd.settle('load_canvas_state').resolve(null));
    await elapse();
    await elapse(2000);
    expect(result.current).toMatchObject({ loaded: true, viewRevision: 0 });
    expect(saves(backEnd)).toEqual([]);
    act(() => result.current.ops.flipCard('preset-1003'));
    await elapse(500);
    expect(saves(backEnd).map((doc) => doc.cards[2])).toMatchObject([{ name: 'build', flipped: true }]);
  });

  it('goes on with the first-launch document when the load fails', async () => {
    const backEnd = fakeBackEnd({ load_canvas_state: () => Promise.reject('no data directory') });
    const { result } = mount(backEnd);
    await elapse();
    expect(result.current.loaded).toBe(true);
    expect(result.current.doc.focusedId).toBe('preset-1001');
  });

  it('sets an unusable stored file aside before the first save, once', async () => {
    const backEnd = fakeBackEnd(answer('{"version":2}'));
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.flipCard('preset-1001'));
    await elapse(500);
    act(() => result.current.ops.flipCard('preset-1001'));
    await elapse(500);
    expect(backEnd.commands()).toEqual(['load_canvas_state', 'set_aside_canvas_state', 'save_canvas_state', 'save_canvas_state']);
  });

  it('keeps the board unsaved while the unusable stored file cannot be set aside, and says so', async () => {
    const backEnd = fakeBackEnd({ ...answer('{"version":2}'), set_aside_canvas_state: () => Promise.reject('Read-only file system') });
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.flipCard('preset-1001'));
    await elapse(500);
    expect(backEnd.commands()).toEqual(['load_canvas_state', 'set_aside_canvas_state']);
    expect(result.current.saveProblem).toBe(notSetAsideText('Read-only file system'));
  });

  it.each([
    ['once the keychain holds it, the token leaves the next save', () => Promise.resolve(null), undefined],
    ['while the keychain refuses it, the token stays', () => Promise.reject('Secret Service unavailable'), 'syt_abc'],
  ])('%s', async (_, store, kept) => {
    const dictation = card('d', 'agent-murmelle', 0, 0, { matrixToken: 'syt_abc' });
    const backEnd = fakeBackEnd({ ...answer(stored({ cards: [dictation] })), set_chat_token: store });
    const { result } = mount(backEnd);
    await elapse();
    await elapse(500);
    expect(backEnd.named('set_chat_token')).toEqual([{ cardId: 'd', token: 'syt_abc' }]);
    expect(result.current.doc.cards[0]!.matrixToken).toBe(kept);
    expect(saves(backEnd).at(-1).cards[0].matrixToken).toBe(kept);
  });
});

describe('operations', () => {
  it('keeps the same operations across renders, and each acts on the latest document', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { result, rerender } = mount(backEnd);
    await elapse();
    const { ops } = result.current;
    rerender();
    expect(result.current.ops).toBe(ops);
    act(() => {
      ops.addCard('todo');
      ops.addCard('timer');
      ops.renameCard('p1', 'groceries');
    });
    expect(result.current.doc.cards.slice(-2).map((c) => [c.id, c.name])).toEqual([
      ['p1', 'groceries'],
      ['p2', 'timer'],
    ]);
    expect(result.current.doc.focusedId).toBe('p2');
  });

  it('closes the pane of a closed terminal', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.closeCard('preset-1004'));
    act(() => result.current.ops.closeCard('preset-1001'));
    expect(backEnd.named('close_pane')).toEqual([{ id: 'preset-1004' }]);
  });

  it.each<[string, (ops: ReturnType<typeof useCanvasDocument>['ops']) => void, number]>([
    ['a gesture', (ops) => ops.setView({ panX: 1, panY: 2, scale: 1 }, true), 0],
    ['the zoom buttons or the navigator', (ops) => ops.setView({ panX: 1, panY: 2, scale: 1 }, false), 1],
    ['an arrangement', (ops) => ops.arrangeGrid(), 1],
    ['the horizontal arrangement', (ops) => ops.arrangeHorizontal(), 1],
  ])('moves the view revision on for %s: %i', async (_, change, revisions) => {
    const backEnd = fakeBackEnd(answer(null));
    const { result } = mount(backEnd);
    await elapse();
    act(() => change(result.current.ops));
    expect(result.current.viewRevision).toBe(revisions);
  });
});

describe('listeners', () => {
  it('listens to the four events while mounted', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { unmount } = mount(backEnd);
    await elapse();
    expect(backEnd.listening().sort()).toEqual(['canvas:save-now', 'murmelle:inject', 'pane-exited', 'window:file-drop']);
    unmount();
    expect(backEnd.listening()).toEqual([]);
  });

  it('runs the blueprints of an exited terminal from the latest document', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.addCard('blueprint'));
    const id = result.current.doc.cards.at(-1)!.id;
    act(() => result.current.ops.updateCard(id, { triggerFromCardId: 'preset-1003', recipe: 'steps: []' }));
    backEnd.emit('pane-exited', 'preset-1003');
    expect(backEnd.named('blueprint_run').map((args) => args!.yaml)).toEqual(['steps: []']);
  });

  it('types dictated text into the focused card', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.focusCard('preset-1004'));
    backEnd.emit('murmelle:inject', { text: 'ls', enter: true });
    await elapse();
    expect(backEnd.named('write_pane')).toEqual([
      { id: 'preset-1004', data: [108, 115] },
      { id: 'preset-1004', data: [13] },
    ]);
  });

  it('writes dropped images into the terminal under the drop and focuses it', async () => {
    const backEnd = fakeBackEnd(answer(null));
    const { result } = mount(backEnd);
    await elapse();
    // shell 2 is drawn from (980, 80) in the board area, which starts 32 px down the window
    act(() => backEnd.emit('window:file-drop', { paths: ['/tmp/a.png'], position: { x: 1000, y: 200 } }));
    expect(result.current.doc.focusedId).toBe('preset-1004');
    expect(backEnd.named('write_pane')).toEqual([{ id: 'preset-1004', data: Array.from(new TextEncoder().encode('/tmp/a.png')) }]);
  });

  it.each([
    ['after loading: at once, in place of the pending save', null, 1],
    ['before loading has finished: not at all', 'held', 0],
  ])('saves when the window closes %s', async (_, load, count) => {
    const backEnd = fakeBackEnd(answer(null));
    if (load === 'held') backEnd.hold('load_canvas_state');
    const { result } = mount(backEnd);
    await elapse();
    act(() => result.current.ops.flipCard('preset-1001'));
    backEnd.emit('canvas:save-now', null);
    await elapse();
    expect(saves(backEnd)).toHaveLength(count);
    await elapse(1000);
    expect(saves(backEnd)).toHaveLength(count);
  });
});
