import { defaultModules, firstLaunchDocument } from '../../src/document/defaults.ts';
import type { CanvasDocument, CardRecord } from '../../src/document/types.ts';

export const window = { width: 1400, height: 900 };

// The first-launch document of a 1400 × 900 window.
export const firstLaunch = (): CanvasDocument => firstLaunchDocument(window);

export function card(id: string, type: string, x = 0, y = 0, extra: Partial<CardRecord> = {}): CardRecord {
  const base = { id, type, x, y, width: 100, height: 100, name: id, projectId: '' };
  return { ...base, tags: [], flipped: false, modules: defaultModules(), ...extra };
}

// A document holding just these cards (and the first-launch rest).
export const board = (cards: CardRecord[], rest: Partial<CanvasDocument> = {}): CanvasDocument => ({
  ...firstLaunch(),
  cards,
  focusedId: cards[0]?.id ?? '',
  ...rest,
});

export const cardOf = (doc: CanvasDocument, id: string) => doc.cards.find((c) => c.id === id);
