// Which cards the board draws, and where.
//
// export function isDrawn(card, projects, showNavigator): boolean
// export function layerContainers(cards, projects, focusedId, showNavigator): LayerContainer[]
//   Unpinned cards, one container per layer from 0 to max(4, highest in use), each in cards
//   order with the focused card last (on top).
// export function pinnedCards(cards, projects, showNavigator): CardRecord[] — in cards order
// export function showsCloseDot(card, cards): boolean
//
// Never drawn: cards of kinds this build does not know, unpinned terminals of a collapsed
// project, and the navigator while it is switched off.
import { isCardType } from '../document/cardKinds.ts';
import type { CardRecord, ProjectRecord } from '../document/types.ts';
import { drawnLayer } from './layers.ts';

export interface LayerContainer {
  layer: number;
  cards: CardRecord[];
}

const lowestTopLayer = 4;

function hiddenByProject(card: CardRecord, projects: readonly ProjectRecord[]): boolean {
  if (card.type !== 'terminal' || card.pinned === true) return false;
  return projects.some((p) => p.id === card.projectId && p.collapsed);
}

export const isDrawn = (card: CardRecord, projects: readonly ProjectRecord[], showNavigator: boolean): boolean =>
  isCardType(card.type) && (card.type !== 'minimap' || showNavigator) && !hiddenByProject(card, projects);

export function layerContainers(
  cards: readonly CardRecord[],
  projects: readonly ProjectRecord[],
  focusedId: string,
  showNavigator: boolean,
): LayerContainer[] {
  const drawn = cards.filter((c) => c.pinned !== true && isDrawn(c, projects, showNavigator));
  const top = Math.max(lowestTopLayer, ...drawn.map(drawnLayer));
  return Array.from({ length: top + 1 }, (_, layer) => {
    const own = drawn.filter((c) => drawnLayer(c) === layer);
    return {
      layer,
      cards: [...own.filter((c) => c.id !== focusedId), ...own.filter((c) => c.id === focusedId)],
    };
  });
}

export const pinnedCards = (
  cards: readonly CardRecord[],
  projects: readonly ProjectRecord[],
  showNavigator: boolean,
): CardRecord[] => cards.filter((c) => c.pinned === true && isDrawn(c, projects, showNavigator));

// Closing the last terminal is refused anyway; a pinned one does not offer it.
export const showsCloseDot = (card: CardRecord, cards: readonly CardRecord[]): boolean =>
  card.pinned !== true || card.type !== 'terminal' || cards.filter((c) => c.type === 'terminal').length > 1;
