// Drawing a wire: from a pressed output port to the pointer, connected on release to the input
// port it was let go on, if any.
import { useCallback, useRef, useState, type PointerEvent } from 'react';
import type { CanvasDocument } from '../document/types.ts';
import { wireTarget, type Point } from '../geometry/wires.ts';
import type { BoardOps } from './boardOps.ts';
import type { WireStart } from './PortsLayer.tsx';
import { usePointerDrag } from './usePointerDrag.ts';
import type { GhostWire } from './WiresLayer.tsx';

// toBoard turns a pointer position in the window into board units.
export function useWireDrawing(doc: CanvasDocument, ops: Pick<BoardOps, 'addWire'>, toBoard: (clientX: number, clientY: number) => Point) {
  const [ghost, setGhost] = useState<GhostWire | null>(null);
  const startDrag = usePointerDrag();
  const latest = useRef(doc);
  latest.current = doc;

  // Stable while the operations and toBoard are, so the ports are not drawn again at every pan.
  const startWire = useCallback((start: WireStart, e: PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const at = (dx: number, dy: number) => toBoard(e.clientX + dx, e.clientY + dy);
    setGhost({ color: start.color, from: start.from, to: at(0, 0) });
    startDrag(e, {
      move: (dx, dy) => setGhost({ color: start.color, from: start.from, to: at(dx, dy) }),
      end(dx, dy) {
        setGhost(null);
        const { cards, projects, showNavigator } = latest.current;
        const target = wireTarget(cards, projects, showNavigator, start.cardId, at(dx, dy));
        if (target) ops.addWire(start.cardId, start.portId, target.cardId, target.portId);
      },
    });
  }, [ops, startDrag, toBoard]);

  return { ghost, startWire };
}
