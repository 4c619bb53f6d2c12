// A blueprint card's check and run, shared by everything the card draws: the text is checked a
// moment after each change, and a run is started with the text as it is when asked.
import { useEffect, useSyncExternalStore } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { type BlueprintView, type SessionState } from './session.ts';
import { holdSession, sessionOf } from './sessions.ts';

export interface BlueprintRun extends SessionState {
  setView(view: BlueprintView): void;
  start(): void;
  stop(): void;
}

export const recipeOf = (card: CardRecord): string => (typeof card.recipe === 'string' ? card.recipe : '');

export function useBlueprintRun(card: CardRecord): BlueprintRun {
  const { invoke, listen } = useCanvasServices();
  const session = sessionOf(card.id);
  const state = useSyncExternalStore(session.subscribe, session.snapshot);
  const recipe = recipeOf(card);
  useEffect(() => holdSession(card.id), [card.id]);
  useEffect(() => session.textChanged(recipe, invoke), [session, recipe, invoke]);
  return {
    ...state,
    setView: (view) => session.setView(view),
    start: () => void session.start(recipe, invoke, listen),
    stop: () => session.stop(invoke),
  };
}
