// The navigator: a pinned map of the board with the visible region on it. A click centres the
// view there, dragging the region pans, and the grip strip moves the card.
import { memo, useMemo, useRef, useSyncExternalStore, type MouseEvent, type PointerEvent } from 'react';
import { cardKinds } from '../document/cardKinds.ts';
import type { CanvasView, CardRecord } from '../document/types.ts';
import {
  cardRects,
  mappedCards,
  navigatorMap,
  viewForClick,
  viewForDrag,
  visibleRegion,
  type NavigatorMap,
} from '../geometry/navigator.ts';
import type { BoardOps } from './boardOps.ts';
import { livePositions, subscribeLivePositions } from './livePositions.ts';
import { useFrameGestures } from './useFrameGestures.ts';
import { usePointerDrag } from './usePointerDrag.ts';
import { useWindowSize } from './useWindowSize.ts';

export interface NavigatorCardProps {
  card: CardRecord;
  cards: readonly CardRecord[];
  view: CanvasView;
  focused: boolean;
  ops: Pick<BoardOps, 'focusCard' | 'moveCard' | 'setView'>;
}

const grip = 10;
const margin = 6;
const navigatorStack = 9000;

const place = (r: { x: number; y: number; width: number; height: number }) => ({
  transform: `translate(${r.x}px, ${r.y}px)`,
  width: r.width,
  height: r.height,
});

export function NavigatorCard({ card, cards, view, focused, ops }: NavigatorCardProps) {
  const live = useSyncExternalStore(subscribeLivePositions, livePositions);
  const windowSize = useWindowSize();
  const { frame, beginMove } = useFrameGestures(card, cardKinds.minimap, 1, {
    onMove: (x, y) => ops.moveCard(card.id, x, y),
    onResize: () => {},
  });
  const startDrag = usePointerDrag();
  // Set while the region is dragged, so the click that ends the drag does not also centre.
  const dragging = useRef(false);

  // Only the region follows the view: the map and its cards stay as they are while the board pans.
  const mapWidth = frame.width - 2 * margin;
  const mapHeight = frame.height - grip - 2 * margin;
  const mapped = useMemo(() => mappedCards(cards, live), [cards, live]);
  const map = useMemo(() => navigatorMap(mapped, { width: mapWidth, height: mapHeight }), [mapped, mapWidth, mapHeight]);
  const region = visibleRegion(map, view, windowSize);

  const centre = (e: MouseEvent<HTMLDivElement>) => {
    if (dragging.current) return;
    const box = e.currentTarget.getBoundingClientRect();
    ops.setView(viewForClick(map, view, windowSize, { x: e.clientX - box.left, y: e.clientY - box.top }), false);
  };

  const dragRegion = (e: PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const start = view;
    const { k } = map;
    startDrag(e, {
      move(dx, dy) {
        dragging.current = true;
        ops.setView(viewForDrag(k, start, dx, dy), false);
      },
      end() {
        requestAnimationFrame(() => {
          dragging.current = false;
        });
      },
    });
  };

  return (
    <div
      className={focused ? 'card navigator-card glass focused' : 'card navigator-card glass'}
      data-card-id={card.id}
      style={{ ...place(frame), zIndex: navigatorStack }}
      onPointerDownCapture={() => {
        if (!focused) ops.focusCard(card.id);
      }}
    >
      <div className="navigator-grip" onPointerDown={beginMove}>
        <span />
        <span />
        <span />
      </div>
      <div className="navigator-map" onClick={centre}>
        <MapCards map={map} mapped={mapped} />
        <div className="navigator-region" style={place(region)} onPointerDown={dragRegion} />
        <span className="navigator-count">{mapped.length}</span>
      </div>
    </div>
  );
}

const MapCards = memo(function MapCards({ map, mapped }: { map: NavigatorMap; mapped: readonly CardRecord[] }) {
  return cardRects(map, mapped).map((r) => (
    <div key={r.id} className="navigator-card-rect" style={{ ...place(r), ['--kind-color' as string]: `var(${r.color})` }} />
  ));
});
