// A card's gestures through its frame, on the real document holder and its save timer: the
// document changes once, when the gesture ends, so a long drag of a card that was not focused
// saves once, after the release, with the card both moved and focused.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { BoardCard } from '../../src/board/BoardCard.tsx';
import { CanvasProvider } from '../../src/board/canvasContext.tsx';
import type { CanvasDocument } from '../../src/document/types.ts';
import { useCanvasDocument } from '../../src/document/useCanvasDocument.ts';
import { fakeBackEnd } from '../document/backEnd.ts';
import { card, window } from '../document/fixtures.ts';
import { moveTo, press, release } from './pointer.ts';

type BackEnd = ReturnType<typeof fakeBackEnd>;

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const saves = (backEnd: BackEnd): CanvasDocument[] =>
  backEnd.named('save_canvas_state').map((args) => JSON.parse(String(args!.state)));

// Two metrics cards far apart; the first is focused, the second is the one handled.
const cards = [
  card('a', 'gwk-metrics', 0, 0, { width: 200, height: 300 }),
  card('b', 'gwk-metrics', 1000, 0, { width: 200, height: 300 }),
];

function Canvas({ backEnd }: { backEnd: BackEnd }) {
  const { doc, ops, loaded } = useCanvasDocument({
    invoke: backEnd.invoke,
    listen: backEnd.listen,
    boardArea: () => null,
    boardOffset: () => ({ x: 0, y: 0 }),
    windowSize: () => window,
  });
  const b = doc.cards.find((c) => c.id === 'b');
  if (!loaded || !b) return null;
  return (
    <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops }} doc={doc}>
      <BoardCard card={b} focused={doc.focusedId === 'b'} scale={1} showClose ops={ops} />
    </CanvasProvider>
  );
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mount() {
  const backEnd = fakeBackEnd({
    load_canvas_state: async () => JSON.stringify({ version: 1, cards, projects: [], focusedId: 'a', showNavigator: false }),
  });
  const { container } = render(<Canvas backEnd={backEnd} />);
  await elapse();
  // The loaded board is written back once; the gesture's save is the next one.
  await elapse(500);
  expect(saves(backEnd)).toHaveLength(1);
  return { backEnd, part: (selector: string) => container.querySelector(`[data-card-id="b"] ${selector}`)! };
}

it.each([
  ['moved by its title bar', '.card-title-bar', { x: 1060, y: 40, width: 200, height: 300 }],
  ['resized from its south-east corner', '[data-edge="se"]', { x: 1000, y: 0, width: 260, height: 340 }],
])('a card %s saves once, after the release, with its new frame and focused', async (_, grip, frame) => {
  const { backEnd, part } = await mount();
  const at = part(grip);
  press(at, 500, 500);
  // Long enough for a save to go out, were the document changed during the gesture.
  for (let step = 1; step <= 6; step++) {
    moveTo(500 + 10 * step, 500 + 7 * step);
    await elapse(100);
  }
  expect(saves(backEnd)).toHaveLength(1);
  // Let go away from the card: no click follows.
  release(560, 542);
  await elapse(500);
  const after = saves(backEnd).slice(1);
  expect(after).toHaveLength(1);
  expect(after[0]!.focusedId).toBe('b');
  expect(after[0]!.cards.find((c) => c.id === 'b')).toMatchObject(frame);
});

it('a click anywhere on a card focuses it, saved once', async () => {
  const { backEnd, part } = await mount();
  const body = part('.card-body');
  press(body, 10, 10);
  await elapse(600);
  expect(saves(backEnd)).toHaveLength(1);
  release(10, 10);
  fireEvent.click(body);
  await elapse(500);
  expect(saves(backEnd).slice(1).map((doc) => doc.focusedId)).toEqual(['b']);
});
