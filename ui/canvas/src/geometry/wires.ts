// Wires between card ports, in board units.
//
// export interface Point { x, y }
// export function wirePath(from, to): string — the cubic curve as SVG path data
// export function portBoardPoint(card, portId, view): Point | undefined — where a port is drawn
// export function wireEnds(wire, cards, view): { from, to, color } | null — null when a card or
//   port of the wire is gone
// export function wireTarget(cards, projects, showNavigator, sourceCardId, point):
//   { cardId, portId } | null — the input port a wire released at `point` connects to
//
// A pinned card sits in board-area pixels; its ports are taken from where it is drawn and
// brought into board units with the current view, so its wires stay attached to it.
import type { CanvasView, CardRecord, ProjectRecord, WireRecord } from '../document/types.ts';
import { portPoint, portPoints } from './ports.ts';
import { isDrawn } from './visibility.ts';

export interface Point {
  x: number;
  y: number;
}

// Releases closer than this to an input port connect to it.
export const catchRadius = 20;
const minHandle = 60;

export function wirePath(from: Point, to: Point): string {
  const l = Math.max(minHandle, Math.abs(to.x - from.x) * 0.5);
  return `M ${from.x} ${from.y} C ${from.x + l} ${from.y}, ${to.x - l} ${to.y}, ${to.x} ${to.y}`;
}

function toBoard(card: CardRecord, offset: Point, view: CanvasView): Point {
  const x = card.x + offset.x;
  const y = card.y + offset.y;
  if (card.pinned !== true) return { x, y };
  return { x: (x - view.panX) / view.scale, y: (y - view.panY) / view.scale };
}

export function portBoardPoint(card: CardRecord, portId: string, view: CanvasView): Point | undefined {
  const point = portPoint(card, portId);
  return point && toBoard(card, point, view);
}

export function wireEnds(
  wire: WireRecord,
  cards: readonly CardRecord[],
  view: CanvasView,
): { from: Point; to: Point; color: string } | null {
  const fromCard = cards.find((c) => c.id === wire.fromCardId);
  const toCard = cards.find((c) => c.id === wire.toCardId);
  const start = fromCard && portPoint(fromCard, wire.fromPort);
  const end = toCard && portPoint(toCard, wire.toPort);
  if (!fromCard || !toCard || !start || !end) return null;
  return { from: toBoard(fromCard, start, view), to: toBoard(toCard, end, view), color: start.port.color };
}

// Only unpinned cards show ports, so only they can take a wire.
export function wireTarget(
  cards: readonly CardRecord[],
  projects: readonly ProjectRecord[],
  showNavigator: boolean,
  sourceCardId: string,
  point: Point,
): { cardId: string; portId: string } | null {
  for (const card of cards) {
    if (card.id === sourceCardId || card.pinned === true || !isDrawn(card, projects, showNavigator)) continue;
    for (const { port, x, y } of portPoints(card)) {
      if (port.direction !== 'input') continue;
      if (Math.hypot(card.x + x - point.x, card.y + y - point.y) < catchRadius) return { cardId: card.id, portId: port.id };
    }
  }
  return null;
}
