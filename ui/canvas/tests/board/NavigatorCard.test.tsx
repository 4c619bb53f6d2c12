import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { clearLivePosition, setLivePosition } from '../../src/board/livePositions.ts';
import { NavigatorCard } from '../../src/board/NavigatorCard.tsx';
import type { CanvasView, CardRecord } from '../../src/document/types.ts';
import { cardOf } from './cards.ts';
import { moveTo, press, release } from './pointer.ts';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame'] });
  // The map's page box is at the window's origin, so a click's position is its place on the map.
  Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const navigator = cardOf('minimap', { id: 'nav', x: 60, y: 400, width: 250, height: 180, pinned: true, layer: 9 });

function show(cards: CardRecord[], view: CanvasView = { panX: 40, panY: 40, scale: 1 }) {
  const ops = { focusCard: vi.fn(), moveCard: vi.fn(), setView: vi.fn() };
  const { container } = render(<NavigatorCard card={navigator} cards={[navigator, ...cards]} view={view} focused={false} ops={ops} />);
  const part = (name: string) => container.querySelector(`.navigator-${name}`)!;
  return { ops, part, rects: () => [...container.querySelectorAll<HTMLElement>('.navigator-card-rect')] };
}

// One 400 × 300 card at the origin: the box is (−60, −60) 520 × 420, drawn into the 238 × 158 map
// at k = 158 / 420, so the map's centre (119, 79) is the card's centre (200, 150).
const alone = [cardOf('todo', { id: 'a', x: 0, y: 0, width: 400, height: 300 })];
const k = 158 / 420;

it('a click centres the view on the board point under it', () => {
  const { ops, part } = show(alone);
  fireEvent.click(part('map'), { clientX: 119, clientY: 79 });
  const [[view, fromGesture]] = ops.setView.mock.calls;
  // The board area is the window less 56 px of bars.
  expect(view.panX).toBeCloseTo(-(200 - 1024 / 2));
  expect(view.panY).toBeCloseTo(-(150 - (768 - 56) / 2));
  expect(view.scale).toBe(1);
  expect(fromGesture).toBe(false);
});

it('dragging the visible region pans, and the click that ends the drag does not also centre', () => {
  const { ops, part } = show(alone, { panX: 40, panY: 40, scale: 2 });
  press(part('region'), 10, 10);
  moveTo(10 + 100 * k, 10 - 50 * k);
  release(10 + 100 * k, 10 - 50 * k);
  fireEvent.click(part('region'));
  expect(ops.setView).toHaveBeenCalledOnce();
  const [[view]] = ops.setView.mock.calls;
  expect(view.panX).toBeCloseTo(40 - 100 * 2);
  expect(view.panY).toBeCloseTo(40 + 50 * 2);
  act(() => vi.advanceTimersToNextFrame());
  fireEvent.click(part('map'), { clientX: 119, clientY: 79 });
  expect(ops.setView).toHaveBeenCalledTimes(2);
});

it('the grip moves the card at every movement, on the grid', () => {
  const { ops, part } = show(alone);
  press(part('grip'), 0, 0);
  moveTo(13, 27);
  moveTo(-31, 0);
  release(-31, 0);
  expect(ops.moveCard.mock.calls.slice(0, 2)).toEqual([
    ['nav', 80, 420],
    ['nav', 20, 400],
  ]);
});

it('follows a card while it is dragged and counts the mapped cards', () => {
  const { part, rects } = show([...alone, cardOf('terminal', { id: 'b', x: 1000, y: 0, width: 400, height: 300 })]);
  const before = rects().map((r) => r.style.transform);
  act(() => setLivePosition('a', { x: 500, y: 600 }));
  expect(rects().map((r) => r.style.transform)).not.toEqual(before);
  act(() => clearLivePosition('a'));
  expect(rects().map((r) => r.style.transform)).toEqual(before);
  expect(part('count').textContent).toBe('2');
});

it('with only itself on the board it maps no card and counts 0', () => {
  const { part, rects } = show([]);
  expect(rects()).toHaveLength(0);
  expect(part('count').textContent).toBe('0');
});
