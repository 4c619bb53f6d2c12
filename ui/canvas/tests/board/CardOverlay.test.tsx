import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { CardOverlay } from '../../src/board/CardOverlay.tsx';
import { firstLaunchDocument } from '../../src/document/defaults.ts';
import type { CardRecord, WireRecord } from '../../src/document/types.ts';
import { cardOf, recordingOps } from './cards.ts';
import { moveTo, press, release } from './pointer.ts';

afterEach(cleanup);

// Two terminals side by side: a's stdout is at (640, 141), b's project input at (800, 141) and
// a's own at (0, 141). The board is at the window's origin at scale 1.
const a = cardOf('terminal', { id: 'a', x: 0, y: 0 });
const b = cardOf('terminal', { id: 'b', x: 800, y: 0 });

function overlay(wires: WireRecord[] = [], cards: CardRecord[] = [a, b], focusedId = 'a') {
  const doc = { ...firstLaunchDocument({ width: 1400, height: 900 }), cards, wires, focusedId, canvasView: { panX: 0, panY: 0, scale: 1 } };
  const ops = recordingOps();
  const { container } = render(<CardOverlay doc={doc} ops={ops} portsShown toBoard={(x, y) => ({ x, y })} />);
  return { ops, container, ghost: () => container.querySelector('.wire-ghost') };
}

it.each([
  ['on the input of another card', [805, 150], [['a', 'stdout', 'b', 'project-in']]],
  ['on its own card', [2, 141], []],
  ['away from every port', [700, 400], []],
])('a wire let go %s connects %j', (_, [x, y], added) => {
  const { ops, container, ghost } = overlay();
  press(container.querySelector('[data-port="a:stdout"] .port-press')!, 640, 141);
  moveTo(x!, y!);
  expect(ghost()?.getAttribute('d')).toMatch(new RegExp(`^M 640 141 C .* ${x} ${y}$`));
  release(x!, y!);
  expect(ghost()).toBeNull();
  expect(ops.addWire.mock.calls).toEqual(added);
});

it('only output ports start a wire', () => {
  const { container } = overlay();
  expect(container.querySelector('[data-port="b:project-in"] .port-press')).toBeNull();
});

it('a click on a wire removes it', () => {
  const wire = { id: 'a-stdout-b-project-in', fromCardId: 'a', fromPort: 'stdout', toCardId: 'b', toPort: 'project-in' };
  const { ops, container } = overlay([wire]);
  fireEvent.click(container.querySelector(`.wire-hit[data-wire-id="${wire.id}"]`)!);
  expect(ops.removeWire.mock.calls).toEqual([[wire.id]]);
});

// The glow is drawn through a region of the wires' box, curve handles included: a straight wire
// has no height of its own, and a wire that runs backwards bulges past both of its ends.
const region = (filter: Element) => ['x', 'y', 'width', 'height'].map((k) => Number(filter.getAttribute(k)));
const wire = { id: 'w', fromCardId: 'a', fromPort: 'stdout', toCardId: 'b', toPort: 'project-in' };

it.each([
  ['straight, to the right', b, [630, 131, 180, 20]],
  ['backwards, to the left', cardOf('terminal', { id: 'b', x: -800, y: 0 }), [-1530, 131, 2900, 20]],
])('a wire drawn %s glows over its whole curve', (_, to, box) => {
  const { container } = overlay([wire], [a, to]);
  expect(container.querySelector('[filter="url(#wire-glow)"] .wire-line')).not.toBeNull();
  expect(region(container.querySelector('filter#wire-glow')!)).toEqual(box);
});

it('a hovered wire is drawn thicker over the others, with a glow of its own, until the pointer leaves', () => {
  const far = cardOf('terminal', { id: 'c', x: 0, y: 1000 });
  const other = { id: 'v', fromCardId: 'a', fromPort: 'otel-out', toCardId: 'c', toPort: 'otel-in' };
  const { container } = overlay([wire, other], [a, b, far]);
  const lit = () => container.querySelector('[filter="url(#wire-glow-hovered)"]');
  fireEvent.pointerEnter(container.querySelector('.wire-hit[data-wire-id="w"]')!);
  expect(lit()?.getAttribute('stroke-width')).toBe('3.5');
  expect(lit()?.getAttribute('d')).toBe(container.querySelector('.wire-hit[data-wire-id="w"]')!.getAttribute('d'));
  expect(region(container.querySelector('filter#wire-glow-hovered')!)).toEqual([630, 131, 180, 20]);
  fireEvent.pointerLeave(container.querySelector('.wire-hit[data-wire-id="w"]')!);
  expect(lit()).toBeNull();
});

it('stacks one container per layer up to the highest in use, the focused card raised without moving it', () => {
  const cards = [
    cardOf('todo', { id: 'p' }),
    cardOf('todo', { id: 'q' }),
    cardOf('todo', { id: 'r', layer: 6 }),
    cardOf('todo', { id: 's', pinned: true }),
  ];
  const { container } = overlay([], cards, 'p');
  const layers = [...container.querySelectorAll<HTMLElement>('.card-layer')];
  expect(layers.map((l) => l.style.zIndex)).toEqual(['0', '1000', '2000', '3000', '4000', '5000', '6000']);
  const inLayer = (n: number) => [...layers[n]!.querySelectorAll<HTMLElement>('[data-card-id]')];
  expect(inLayer(2).map((c) => [c.dataset.cardId, c.style.zIndex])).toEqual([
    ['p', '1'],
    ['q', '0'],
  ]);
  expect(inLayer(6).map((c) => c.dataset.cardId)).toEqual(['r']);
  expect(container.querySelector('[data-card-id="s"]')).toBeNull();
});
