// Where a card being dragged is shown right now. The card keeps its drag in its own state and
// the document learns the place on release; the navigator reads this registry to follow the drag
// meanwhile. Listeners are called synchronously after every change.
export interface Position {
  x: number;
  y: number;
}

type Listener = () => void;

// Replaced, never changed in place, so a reader can tell a change by identity.
let current: ReadonlyMap<string, Position> = new Map();
const listeners = new Set<Listener>();

function changed(next: ReadonlyMap<string, Position>) {
  current = next;
  for (const listener of [...listeners]) listener();
}

export function setLivePosition(id: string, position: Position): void {
  changed(new Map(current).set(id, position));
}

export function clearLivePosition(id: string): void {
  if (!current.has(id)) return;
  const next = new Map(current);
  next.delete(id);
  changed(next);
}

export const livePositions = (): ReadonlyMap<string, Position> => current;

export function subscribeLivePositions(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
