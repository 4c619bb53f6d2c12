// The overlap nudge: where a moved card lands when the place asked for overlaps another card.
//
// export function nudge(cards, moving, x, y): { x, y }
//   Only cards with the same pinned state and the same layer (absent = 2) push; `moving` itself,
//   found by id, is skipped. Each pass moves the card beside the first overlapping card, on the
//   side that needs the smallest move (ties: right, left, down, up), snapped to the grid, and
//   keeps the grid as the gap. It stops at a pass without overlap, or after 16 passes.
import type { CardRecord } from '../document/types.ts';
import { grid, snap } from './grid.ts';
import { layerOf } from './layers.ts';

const passes = 16;

export function nudge(cards: readonly CardRecord[], moving: CardRecord, x: number, y: number): { x: number; y: number } {
  const pinned = moving.pinned === true;
  const others = cards.filter(
    (c) => c.id !== moving.id && (c.pinned === true) === pinned && layerOf(c) === layerOf(moving),
  );
  const { width: w, height: h } = moving;
  for (let pass = 0; pass < passes; pass++) {
    let moved = false;
    for (const v of others) {
      const a = x + w + grid - v.x;
      const b = v.x + v.width + grid - x;
      const c = y + h + grid - v.y;
      const d = v.y + v.height + grid - y;
      if (a <= 0 || b <= 0 || c <= 0 || d <= 0) continue;
      const m = Math.min(a, b, c, d);
      if (m === b) x = snap(v.x + v.width + grid);
      else if (m === a) x = snap(v.x - w - grid);
      else if (m === d) y = snap(v.y + v.height + grid);
      else y = snap(v.y - h - grid);
      moved = true;
      break;
    }
    if (!moved) break;
  }
  return { x, y };
}
