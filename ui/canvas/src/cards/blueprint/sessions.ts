// One session per blueprint card on the board. A card is drawn anew when it moves between layers
// or is pinned, so a session is dropped only when no drawing of its card is left once the current
// update is over, not at the moment one drawing goes.
import { BlueprintSession } from './session.ts';

const sessions = new Map<string, { session: BlueprintSession; drawings: number }>();

function entry(cardId: string) {
  let found = sessions.get(cardId);
  if (!found) {
    found = { session: new BlueprintSession(), drawings: 0 };
    sessions.set(cardId, found);
  }
  return found;
}

export const sessionOf = (cardId: string): BlueprintSession => entry(cardId).session;

// A drawing of the card holds its session until the returned release.
export function holdSession(cardId: string): () => void {
  const held = entry(cardId);
  held.drawings += 1;
  return () => {
    held.drawings -= 1;
    queueMicrotask(() => {
      if (held.drawings > 0 || sessions.get(cardId) !== held) return;
      sessions.delete(cardId);
      held.session.dispose();
    });
  };
}
