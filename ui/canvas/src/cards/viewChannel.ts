// A card's body owns its view state; the card's title-bar controls are drawn apart from it by the
// frame. The body publishes what its controls need under the card's id, and they read it from here.
// Each publication is withdrawn when its body goes, unless a newer body of the same card (after a
// pin, say) has published since.
import { useEffect, useSyncExternalStore } from 'react';

export interface ViewChannel<T> {
  // Publishes outside React; the answer withdraws it.
  publish(cardId: string, value: T): () => void;
  usePublish(cardId: string, value: T): void;
  // The latest value published for the card, or undefined while none is.
  useValue(cardId: string): T | undefined;
}

export function createViewChannel<T>(): ViewChannel<T> {
  const entries = new Map<string, { value: T }>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const listener of listeners) listener();
  };
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };

  const publish = (cardId: string, value: T) => {
    const entry = { value };
    entries.set(cardId, entry);
    notify();
    return () => {
      if (entries.get(cardId) !== entry) return;
      entries.delete(cardId);
      notify();
    };
  };

  return {
    publish,
    usePublish(cardId, value) {
      useEffect(() => publish(cardId, value), [cardId, value]);
    },
    useValue(cardId) {
      return useSyncExternalStore(subscribe, () => entries.get(cardId)?.value);
    },
  };
}
