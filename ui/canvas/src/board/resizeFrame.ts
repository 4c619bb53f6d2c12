// The frame a resize handle gives: the east and south edges move freely, the west and north ones
// keep the opposite edge where it was, and no side goes below the kind's minimum.
import { snap } from '../geometry/grid.ts';

export type Edge = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export interface Frame {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const allEdges: readonly Edge[] = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];

// dx and dy are in board units.
export function resizeFrame(start: Frame, edge: Edge, dx: number, dy: number, min: { width: number; height: number }): Frame {
  const next = { ...start };
  if (edge.includes('e')) next.width = Math.max(min.width, start.width + dx);
  if (edge.includes('w')) {
    next.width = Math.max(min.width, start.width - dx);
    next.x = start.x + start.width - next.width;
  }
  if (edge.includes('s')) next.height = Math.max(min.height, start.height + dy);
  if (edge.includes('n')) {
    next.height = Math.max(min.height, start.height - dy);
    next.y = start.y + start.height - next.height;
  }
  return next;
}

export const snapFrame = (frame: Frame): Frame => ({
  x: snap(frame.x),
  y: snap(frame.y),
  width: snap(frame.width),
  height: snap(frame.height),
});
