// Moving and resizing a card frame. While the pointer is down the card shows its own frame (and
// the live-position registry tells the navigator); the document learns the result on release,
// rounded to the grid, or at every movement for the kinds that move live.
import { useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { CardKind } from '../document/cardKinds.ts';
import type { CardRecord } from '../document/types.ts';
import { snap } from '../geometry/grid.ts';
import { clearLivePosition, setLivePosition } from './livePositions.ts';
import { resizeFrame, snapFrame, type Edge, type Frame } from './resizeFrame.ts';
import { usePointerDrag } from './usePointerDrag.ts';

export interface FrameCallbacks {
  onMove(x: number, y: number): void;
  onResize(width: number, height: number, x: number, y: number): void;
}

export interface FrameGestures {
  frame: Frame;
  // A move or resize is under way.
  active: boolean;
  beginMove(e: ReactPointerEvent): void;
  beginResize(edge: Edge, e: ReactPointerEvent): void;
}

// Presses on controls keep their own meaning.
const onControl = (e: ReactPointerEvent) =>
  e.target instanceof Element && e.target.closest('button, input, textarea, select, a') !== null;

export function useFrameGestures(card: CardRecord, kind: CardKind, scale: number, callbacks: FrameCallbacks): FrameGestures {
  const [shown, setShown] = useState<Frame | null>(null);
  const startDrag = usePointerDrag();
  const stored: Frame = { x: card.x, y: card.y, width: card.width, height: card.height };

  const beginMove = (e: ReactPointerEvent) => {
    if (e.button !== 0 || onControl(e)) return;
    e.preventDefault();
    const start = stored;
    let moved = false;
    const at = (dx: number, dy: number) => ({ x: start.x + dx / scale, y: start.y + dy / scale });
    startDrag(e, {
      move(dx, dy) {
        moved = true;
        const place = at(dx, dy);
        setShown({ ...start, ...place });
        setLivePosition(card.id, place);
        if (kind.drag === 'live') callbacks.onMove(snap(place.x), snap(place.y));
      },
      end(dx, dy) {
        setShown(null);
        clearLivePosition(card.id);
        // A press without movement is a click: nothing moved, nothing to nudge.
        if (!moved) return;
        const place = at(dx, dy);
        callbacks.onMove(snap(place.x), snap(place.y));
      },
    });
  };

  const beginResize = (edge: Edge, e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const start = stored;
    const min = { width: kind.minWidth, height: kind.minHeight };
    let moved = false;
    const sized = (dx: number, dy: number) => resizeFrame(start, edge, dx / scale, dy / scale, min);
    startDrag(e, {
      move(dx, dy) {
        moved = true;
        setShown(sized(dx, dy));
      },
      end(dx, dy) {
        setShown(null);
        if (!moved) return;
        const { width, height, x, y } = snapFrame(sized(dx, dy));
        callbacks.onResize(width, height, x, y);
      },
    });
  };

  return { frame: shown ?? stored, active: shown !== null, beginMove, beginResize };
}
