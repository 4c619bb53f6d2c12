// The back of a mux card tells what its front holds. The frame draws the two faces apart, so the
// front hands its workspaces over here, under the card's id, for as long as it is drawn.
import { useSyncExternalStore } from 'react';
import type { Workspace } from './workspaces.ts';

type Workspaces = readonly Workspace[];

const shown = new Map<string, Workspaces>();
const watchers = new Set<() => void>();
const changed = () => watchers.forEach((watcher) => watcher());

// Answers the withdrawal, which leaves alone what a newer view of the card has shown since.
export function showWorkspaces(cardId: string, workspaces: Workspaces): () => void {
  shown.set(cardId, workspaces);
  changed();
  return () => {
    if (shown.get(cardId) !== workspaces) return;
    shown.delete(cardId);
    changed();
  };
}

const watch = (watcher: () => void) => {
  watchers.add(watcher);
  return () => void watchers.delete(watcher);
};

export const useShownWorkspaces = (cardId: string): Workspaces | undefined => useSyncExternalStore(watch, () => shown.get(cardId));
