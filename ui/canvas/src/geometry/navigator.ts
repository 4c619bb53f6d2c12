// The navigator's map of the board: which cards it shows, how the board is scaled into it, and
// what a click or a drag on it does to the view. All map values are pixels inside the map.
//
// export const windowChrome = 56 — the window's height not given to the board
// export function boardViewport(window): Size — the board area the map's visible region spans
// export function mappedCards(cards, live): CardRecord[] — unpinned cards other than the
//   navigator, at their live positions while dragged
// export function navigatorMap(mapped, mapSize): NavigatorMap — the box, scale k and offset
// export function toMap(map, point): Point / fromMap(map, point): Point
// export function cardRects(map, mapped): MapRect[] — at least 3 px each way
// export function visibleRegion(map, view, window): Rect — at least 4 px each way
// export function viewForClick(map, view, window, point): CanvasView — centred on that point
// export function viewForDrag(k, start, dx, dy): CanvasView — the visible region dragged by (dx, dy)
import { isCardType, kindOf } from '../document/cardKinds.ts';
import type { CanvasView, CardRecord, Size } from '../document/types.ts';
import type { Point } from './wires.ts';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface MapRect extends Rect {
  id: string;
  // A style variable of the look.
  color: string;
}

export interface NavigatorMap {
  box: Rect;
  k: number;
  offset: Point;
}

export const windowChrome = 56;
const margin = 60;
const emptyBox: Readonly<Rect> = { x: -200, y: -200, width: 1600, height: 1200 };
const minCard = 3;
const minRegion = 4;

export const boardViewport = (window: Size): Size => ({ width: window.width, height: window.height - windowChrome });

// Kinds this build does not know are not drawn on the board, so not on its map either.
export const mappedCards = (cards: readonly CardRecord[], live: ReadonlyMap<string, Point>): CardRecord[] =>
  cards
    .filter((c) => c.pinned !== true && c.type !== 'minimap' && isCardType(c.type))
    .map((c) => {
      const at = live.get(c.id);
      return at ? { ...c, x: at.x, y: at.y } : c;
    });

function boxAround(cards: readonly CardRecord[]): Rect {
  if (cards.length === 0) return emptyBox;
  const left = Math.min(...cards.map((c) => c.x)) - margin;
  const top = Math.min(...cards.map((c) => c.y)) - margin;
  const right = Math.max(...cards.map((c) => c.x + c.width)) + margin;
  const bottom = Math.max(...cards.map((c) => c.y + c.height)) + margin;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export function navigatorMap(mapped: readonly CardRecord[], mapSize: Size): NavigatorMap {
  const box = boxAround(mapped);
  const k = Math.min(mapSize.width / box.width, mapSize.height / box.height);
  return {
    box,
    k,
    offset: { x: (mapSize.width - box.width * k) / 2 - box.x * k, y: (mapSize.height - box.height * k) / 2 - box.y * k },
  };
}

export const toMap = ({ k, offset }: NavigatorMap, p: Point): Point => ({ x: p.x * k + offset.x, y: p.y * k + offset.y });
export const fromMap = ({ k, offset }: NavigatorMap, p: Point): Point => ({ x: (p.x - offset.x) / k, y: (p.y - offset.y) / k });

function mapRect(map: NavigatorMap, r: Rect, least: number): Rect {
  const { x, y } = toMap(map, r);
  return { x, y, width: Math.max(least, r.width * map.k), height: Math.max(least, r.height * map.k) };
}

export const cardRects = (map: NavigatorMap, mapped: readonly CardRecord[]): MapRect[] =>
  mapped.map((c) => ({ id: c.id, color: kindOf(c)!.navigatorColor, ...mapRect(map, c, minCard) }));

export function visibleRegion(map: NavigatorMap, view: CanvasView, window: Size): Rect {
  const { width, height } = boardViewport(window);
  const board = { x: -view.panX / view.scale, y: -view.panY / view.scale, width: width / view.scale, height: height / view.scale };
  return mapRect(map, board, minRegion);
}

export function viewForClick(map: NavigatorMap, view: CanvasView, window: Size, point: Point): CanvasView {
  const { width, height } = boardViewport(window);
  const b = fromMap(map, point);
  return { panX: -(b.x * view.scale - width / 2), panY: -(b.y * view.scale - height / 2), scale: view.scale };
}

export const viewForDrag = (k: number, start: CanvasView, dx: number, dy: number): CanvasView => ({
  panX: start.panX - (dx / k) * start.scale,
  panY: start.panY - (dy / k) * start.scale,
  scale: start.scale,
});
