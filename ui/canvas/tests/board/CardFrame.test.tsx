import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { CardFrame } from '../../src/board/CardFrame.tsx';
import { CanvasProvider } from '../../src/board/canvasContext.tsx';
import { livePositions } from '../../src/board/livePositions.ts';
import type { Edge } from '../../src/board/resizeFrame.ts';
import type { CardRecord } from '../../src/document/types.ts';
import type { CanvasOps } from '../../src/document/useCanvasDocument.ts';
import { fakeBackEnd } from '../document/backEnd.ts';
import { board } from '../document/fixtures.ts';
import { cardOf } from './cards.ts';
import { drag, moveTo, press, release } from './pointer.ts';
import './transition.ts';

afterEach(cleanup);

function frame(card: CardRecord, scale = 1, showClose = true) {
  const calls = { onMove: vi.fn(), onResize: vi.fn(), onFlip: vi.fn(), onFocus: vi.fn(), onClose: vi.fn(), onPin: vi.fn() };
  // A kind's faces reach the back end and the document through the canvas context.
  const backEnd = fakeBackEnd();
  const services = { invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops: {} as CanvasOps };
  const drawn = (shown: CardRecord) => (
    <CanvasProvider services={services} doc={board([shown])}>
      <CardFrame card={shown} focused={false} scale={scale} showClose={showClose} {...calls} />
    </CanvasProvider>
  );
  const { container, rerender } = render(drawn(card));
  const element = () => container.querySelector<HTMLElement>(`[data-card-id="${card.id}"]`);
  const handle = (edge: Edge) => container.querySelector(`[data-edge="${edge}"]`);
  // The same frame with its record changed.
  const redraw = (change: Partial<CardRecord>) => rerender(drawn({ ...card, ...change }));
  return { calls, element, handle, redraw, titleBar: () => container.querySelector('.card-title-bar')! };
}

// A terminal at (100, 200), 640 × 480, at least 280 × 200.
it.each<[Edge, number, [number, number], [number, number, number, number]]>([
  ['e', 1, [33, 0], [680, 480, 100, 200]],
  ['s', 1, [0, 47], [640, 520, 100, 200]],
  ['w', 1, [-60, 0], [700, 480, 40, 200]],
  // Past the minimum the right edge stays at 740.
  ['w', 1, [500, 0], [280, 480, 460, 200]],
  // Past the minimum the bottom edge stays at 680.
  ['n', 1, [0, 400], [640, 200, 100, 480]],
  ['se', 1, [30, 30], [680, 520, 100, 200]],
  ['nw', 1, [-40, -40], [680, 520, 60, 160]],
  ['ne', 1, [-1000, 1000], [280, 200, 100, 480]],
  // The pointer's pixels are board units divided by the scale.
  ['e', 2, [100, 0], [700, 480, 100, 200]],
  ['sw', 0.5, [-20, 10], [680, 500, 60, 200]],
])('resizing from %s at scale %s by %j ends as (w, h, x, y) %j', (edge, scale, [dx, dy], expected) => {
  const { calls, handle } = frame(cardOf('terminal'), scale);
  drag(handle(edge)!, [500, 500], [500 + dx, 500 + dy]);
  expect(calls.onResize.mock.calls).toEqual([expected]);
  expect(calls.onMove).not.toHaveBeenCalled();
});

it('shows the new frame while resizing and tells the document only on release', () => {
  const { calls, element, handle } = frame(cardOf('terminal'));
  press(handle('w')!, 0, 0);
  moveTo(500, 0);
  expect(element()!.style.transform).toBe('translate(460px, 200px)');
  expect(element()!.style.width).toBe('280px');
  expect(calls.onResize).not.toHaveBeenCalled();
  release(500, 0);
  expect(calls.onResize).toHaveBeenCalledOnce();
});

it('moves by the title bar divided by the scale, in the live registry meanwhile, and lands on the grid', () => {
  const { calls, element, titleBar } = frame(cardOf('terminal'), 0.5);
  press(titleBar(), 10, 10);
  moveTo(57, 43);
  expect(livePositions().get('c1')).toEqual({ x: 194, y: 266 });
  expect(element()!.style.transform).toBe('translate(194px, 266px)');
  expect(calls.onMove).not.toHaveBeenCalled();
  release(57, 43);
  expect(livePositions().has('c1')).toBe(false);
  expect(calls.onMove.mock.calls).toEqual([[200, 260]]);
});

it('tells the document at every movement for a kind that moves live', () => {
  const { calls, titleBar } = frame(cardOf('blueprint'));
  press(titleBar(), 0, 0);
  moveTo(9, 0);
  moveTo(31, 0);
  release(31, 0);
  expect(calls.onMove.mock.calls).toEqual([
    [100, 200],
    [140, 200],
    [140, 200],
  ]);
});

it.each([
  ['a press on a title-bar button', (t: Element) => t.querySelector('button[title="Flip card"]')!],
  ['a click on the title', (t: Element) => t],
])('%s moves nothing', (_, target) => {
  const { calls, titleBar } = frame(cardOf('terminal'));
  const at = target(titleBar());
  press(at, 0, 0);
  if (at !== titleBar()) moveTo(80, 80);
  release(80, 80);
  expect(calls.onMove).not.toHaveBeenCalled();
  expect(livePositions().size).toBe(0);
});

it.each<[string, Edge[]]>([
  ['terminal', ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw']],
  ['markdown-pad', ['se']],
  ['timer', []],
])('a %s card has the resize handles %j', (type, edges) => {
  const { element } = frame(cardOf(type));
  const shown = [...element()!.querySelectorAll('[data-edge]')].map((h) => h.getAttribute('data-edge'));
  expect(shown).toEqual(edges);
});

it('draws nothing for a kind this build does not know', () => {
  const { element } = frame(cardOf('zonvick'));
  expect(element()).toBeNull();
});

it('offers the close dot only when told to, and names the pin button by the card state', () => {
  frame(cardOf('terminal', { pinned: true }), 1, false);
  expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Unpin from viewport' })).toBeTruthy();
});

it('turned over, a kind without a back side shows the empty back, which turns it back', () => {
  const { calls, element } = frame(cardOf('terminal', { flipped: true }));
  const back = element()!.querySelector('.card-back')!;
  expect(back.querySelector('.retro-plastic .retro-label')).not.toBeNull();
  expect(element()!.querySelector('.card-front')!.getAttribute('aria-hidden')).toBe('true');
  // Only the face in view is offered.
  fireEvent.click(screen.getByRole('button', { name: 'Flip card' }));
  expect(calls.onFlip).toHaveBeenCalledOnce();
});

it('stands in 3D from the turn to the back until the turn back to the front has ended', () => {
  const { element, redraw } = frame(cardOf('gwk-metrics'));
  const classes = () => element()!.className;
  const turn = () => element()!.querySelector('.card-turn')!;
  expect(classes()).toBe('card');
  redraw({ flipped: true });
  expect(classes()).toBe('card flipped turning');
  fireEvent.transitionEnd(turn(), { propertyName: 'transform' });
  expect(classes()).toBe('card flipped');
  redraw({ flipped: false });
  expect(classes()).toBe('card turning');
  // The end of another transition, or of one inside the card, is not the turn's.
  fireEvent.transitionEnd(turn(), { propertyName: 'opacity' });
  fireEvent.transitionEnd(element()!.querySelector('.card-body')!, { propertyName: 'transform' });
  expect(classes()).toBe('card turning');
  fireEvent.transitionEnd(turn(), { propertyName: 'transform' });
  expect(classes()).toBe('card');
});
