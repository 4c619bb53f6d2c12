// Where a new card goes: centred on the visible board, less its kind's offset, on the grid.
//
// export function addPosition(view, area, offset): { x, y }
//   `area` is the board area in pixels, or null before it is laid out (then 1200 × 800).
import type { CanvasView, Size } from '../document/types.ts';
import { areaOrDefault } from './area.ts';
import { snap } from './grid.ts';

export function addPosition(view: CanvasView, area: Size | null, offset: { x: number; y: number }): { x: number; y: number } {
  const { width, height } = areaOrDefault(area);
  return {
    x: snap(-view.panX / view.scale + width / 2 / view.scale - offset.x),
    y: snap(-view.panY / view.scale + height / 2 / view.scale - offset.y),
  };
}
