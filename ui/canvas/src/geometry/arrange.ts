// The two arrangements of the toolbar. Both return the whole list in its order: pinned cards as
// they were, unpinned ones (whatever their kind) at their new places.
//
// export function arrangeGrid(cards): CardRecord[]
//   Unpinned cards sorted by y then x, in rows of ceil(√n), 20 apart, from (20, 20).
// export function arrangeHorizontal(cards, wires): CardRecord[]
//   Unpinned cards in columns by their depth along the wires between them (80 apart, cards 40
//   apart within a column, in cards order), from (20, 20), on the grid.
import type { CardRecord, WireRecord } from '../document/types.ts';
import { grid, snap } from './grid.ts';

type Place = { x: number; y: number };

const columnGap = 80;
const rowGap = 40;

function placed(cards: readonly CardRecord[], places: ReadonlyMap<string, Place>): CardRecord[] {
  return cards.map((card) => {
    const place = card.pinned === true ? undefined : places.get(card.id);
    return place ? { ...card, ...place } : card;
  });
}

const unpinned = (cards: readonly CardRecord[]) => cards.filter((c) => c.pinned !== true);

export function arrangeGrid(cards: readonly CardRecord[]): CardRecord[] {
  const free = [...unpinned(cards)].sort((p, q) => p.y - q.y || p.x - q.x);
  const columns = Math.ceil(Math.sqrt(free.length));
  const places = new Map<string, Place>();
  let x = grid;
  let y = grid;
  let rowHeight = 0;
  free.forEach((card, index) => {
    if (index > 0 && index % columns === 0) {
      x = grid;
      y += rowHeight + grid;
      rowHeight = 0;
    }
    places.set(card.id, { x, y });
    x += card.width + grid;
    rowHeight = Math.max(rowHeight, card.height);
  });
  return placed(cards, places);
}

// Depth along the wires: cards without incoming wires are level 0, a successor sits one level
// past its deepest predecessor. Levels stop at n − 1 and a card is queued again only when its
// level rises, so a cycle cannot keep the walk going; cards it never reaches are level 0.
function levels(free: readonly CardRecord[], wires: readonly WireRecord[]): Map<string, number> {
  const ids = new Set(free.map((c) => c.id));
  const successors = new Map<string, string[]>();
  const incoming = new Set<string>();
  for (const wire of wires) {
    if (!ids.has(wire.fromCardId) || !ids.has(wire.toCardId)) continue;
    successors.set(wire.fromCardId, [...(successors.get(wire.fromCardId) ?? []), wire.toCardId]);
    incoming.add(wire.toCardId);
  }
  const top = Math.max(0, free.length - 1);
  const level = new Map<string, number>();
  const queue: string[] = [];
  for (const card of free) {
    if (incoming.has(card.id)) continue;
    level.set(card.id, 0);
    queue.push(card.id);
  }
  for (let next = 0; next < queue.length; next++) {
    const id = queue[next]!;
    const candidate = Math.min(level.get(id)! + 1, top);
    for (const successor of successors.get(id) ?? []) {
      const known = level.get(successor);
      if (known !== undefined && known >= candidate) continue;
      level.set(successor, candidate);
      queue.push(successor);
    }
  }
  for (const card of free) if (!level.has(card.id)) level.set(card.id, 0);
  return level;
}

export function arrangeHorizontal(cards: readonly CardRecord[], wires: readonly WireRecord[]): CardRecord[] {
  const free = unpinned(cards);
  const level = levels(free, wires);
  const columns = new Map<number, CardRecord[]>();
  for (const card of free) {
    const n = level.get(card.id)!;
    columns.set(n, [...(columns.get(n) ?? []), card]);
  }
  const places = new Map<string, Place>();
  let x = grid;
  // Levels left empty by a cycle take no room.
  for (const n of [...columns.keys()].sort((p, q) => p - q)) {
    const column = columns.get(n)!;
    let y = grid;
    for (const card of column) {
      places.set(card.id, { x: snap(x), y: snap(y) });
      y += card.height + rowGap;
    }
    x += Math.max(...column.map((c) => c.width)) + columnGap;
  }
  return placed(cards, places);
}
