// The saved document, applied over the one the page started with. A text that is not a version-1
// document is not applied; the holder sets that file aside before its first save, so a document
// this build cannot read (a newer one, a damaged one) is never overwritten.
import { navigatorCard } from './defaults.ts';
import { clamp, isFiniteNumber } from './numbers.ts';
import { updateCard } from './operations.ts';
import { isStored, readCard, readColors, readList, readProject, readView, readWire, textOr, type Stored } from './stored.ts';
import type { CanvasDocument, CardRecord, Counters, Size } from './types.ts';
import { errorText } from '@belmorix/kit';

// A chat panel's access token found in an older document, to be kept in the keychain.
export interface ChatToken {
  cardId: string;
  token: string;
}

export interface LoadResult {
  doc: CanvasDocument;
  counters: Counters;
  applied: boolean;
  setAside: boolean;
  tokens: ChatToken[];
}

// Kinds of older builds, never drawn again.
const retiredTypes = new Set(['settings', 'zonvick']);
const maxTerminalAlpha = 0.95;
// The navigator stays clear of the window's edges and of its top bar.
const navigatorLeft = 52;
const navigatorTop = 32;
const navigatorMargin = 10;

function parsed(text: string): Stored | string {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return `not JSON (${errorText(e)})`;
  }
  if (!isStored(value)) return 'not a JSON object';
  if (value.version === 1) return value;
  const version = value.version;
  const shown = typeof version === 'number' || typeof version === 'string';
  return shown ? `version ${version} is not 1` : `no version 1 (${typeof version})`;
}

// The number an id carries after its prefix, when it is a whole number that counts safely.
function idNumber(id: string, prefix: string): number | null {
  const digits = /^\d+/.exec(id.startsWith(prefix) ? id.slice(prefix.length) : id)?.[0];
  const n = digits === undefined ? NaN : Number(digits);
  return Number.isSafeInteger(n) ? n : null;
}

const raised = (counter: number, ids: readonly string[], prefix: string) =>
  ids.reduce((top, id) => Math.max(top, idNumber(id, prefix) ?? top), counter);

function insideWindow(card: CardRecord, window: Size): CardRecord {
  if (card.type !== 'minimap' || card.pinned !== true) return card;
  const right = Math.max(navigatorLeft, window.width - card.width - navigatorMargin);
  const bottom = Math.max(navigatorTop, window.height - card.height - navigatorMargin);
  return { ...card, x: clamp(card.x, navigatorLeft, right), y: clamp(card.y, navigatorTop, bottom) };
}

// Tokens are handed over and stay in the record until the keychain holds them (forgetStoredToken).
function takeTokens(cards: CardRecord[]): { cards: CardRecord[]; tokens: ChatToken[] } {
  const tokens: ChatToken[] = [];
  const kept = cards.map((card) => {
    if (card.type !== 'agent-murmelle' || !('matrixToken' in card)) return card;
    if (typeof card.matrixToken === 'string' && card.matrixToken !== '') {
      tokens.push({ cardId: card.id, token: card.matrixToken });
      return card;
    }
    const rest = { ...card };
    delete rest.matrixToken;
    return rest;
  });
  return { cards: kept, tokens };
}

export function applyStoredDocument(text: string | null, current: CanvasDocument, counters: Counters, window: Size): LoadResult {
  const unapplied = { doc: current, counters, applied: false, tokens: [] };
  if (text === null) return { ...unapplied, setAside: false };
  const stored = parsed(text);
  if (typeof stored === 'string') {
    console.warn(`[canvas] stored canvas state not applied: ${stored}`);
    return { ...unapplied, setAside: true };
  }
  const read = readList(stored.cards, readCard, (card) => card.id, 'card') ?? current.cards;
  const projects = readList(stored.projects, readProject, (project) => project.id, 'project') ?? current.projects;
  const wires =
    readList(stored.wires, readWire, (w) => [w.fromCardId, w.fromPort, w.toCardId, w.toPort].join('\n'), 'wire') ??
    current.wires;
  const raisedCounters: Counters = {
    card: raised(counters.card, read.map((card) => card.id), 'p'),
    project: raised(counters.project, projects.map((project) => project.id), 'proj'),
  };
  const kept = read.filter((card) => !retiredTypes.has(card.type));
  const withNavigator = kept.some((card) => card.type === 'minimap') ? kept : [...kept, navigatorCard(window)];
  const { cards, tokens } = takeTokens(withNavigator.map((card) => insideWindow(card, window)));
  const skinId = textOr(stored.skinId, '');
  const doc: CanvasDocument = {
    version: 1,
    cards,
    wires,
    canvasView: readView(stored.canvasView, current.canvasView),
    projects,
    focusedId: textOr(stored.focusedId, current.focusedId),
    themeId: textOr(stored.themeId, current.themeId),
    skinId: skinId === '' ? current.skinId : skinId,
    terminalAlpha: isFiniteNumber(stored.terminalAlpha) ? clamp(stored.terminalAlpha, 0, maxTerminalAlpha) : current.terminalAlpha,
    customColors: readColors(stored.customColors, stored.chromeAlpha),
    showNavigator: typeof stored.showNavigator === 'boolean' ? stored.showNavigator : current.showNavigator,
  };
  return { doc, counters: raisedCounters, applied: true, setAside: false, tokens };
}

// Once the keychain holds a card's token, the record lets it go, so the next save leaves it out;
// unless the record has since taken another one.
export function forgetStoredToken(doc: CanvasDocument, { cardId, token }: ChatToken): CanvasDocument {
  const card = doc.cards.find((c) => c.id === cardId);
  return card?.matrixToken === token ? updateCard(doc, cardId, { matrixToken: undefined }) : doc;
}
