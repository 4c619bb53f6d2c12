// Every change of the document, as a function of the document before it. Each returns a new
// document when something changed and the very same object when nothing did, so the state holder
// can hand the result to React and nothing redraws or saves for a change that changed nothing.
import { arrangeGrid as inGrid, arrangeHorizontal as inColumns } from '../geometry/arrange.ts';
import { snap } from '../geometry/grid.ts';
import { nudge } from '../geometry/nudge.ts';
import { isCardType, kindOf } from './cardKinds.ts';
import { defaultModules, defaultView, newCard } from './defaults.ts';
import { clampLayer } from './numbers.ts';
import type {
  CanvasDocument,
  CanvasView,
  CardRecord,
  CardType,
  Counters,
  CustomColors,
  ModuleKey,
  ProjectColor,
  ProjectRecord,
  Size,
} from './types.ts';

export type LookChange = Partial<Pick<CanvasDocument, 'themeId' | 'skinId' | 'terminalAlpha' | 'showNavigator'>> & {
  customColors?: Partial<CustomColors>;
};

export const projectPalette: readonly ProjectColor[] = ['cyan', 'green', 'yellow', 'purple', 'red', 'orange'];

// Every record has these; an update neither removes them nor gives a card another id.
const baseFields = new Set(['id', 'type', 'x', 'y', 'width', 'height', 'name', 'projectId', 'tags', 'flipped', 'modules']);

const finite = (...values: number[]) => values.every(Number.isFinite);

// The record with the patch merged in, or the record itself when the patch changes nothing. A
// key given as undefined is removed.
function patched<T extends object>(record: T, patch: object): T {
  const fields = record as Record<string, unknown>;
  let next: Record<string, unknown> | null = null;
  for (const [key, value] of Object.entries(patch)) {
    const has = Object.hasOwn(fields, key);
    if (value === undefined ? !has : has && Object.is(fields[key], value)) continue;
    next ??= { ...fields };
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return (next ?? record) as T;
}

function patchedAt<T extends { id: string }>(list: T[], id: string, patch: (item: T) => object): T[] {
  const at = list.findIndex((item) => item.id === id);
  if (at < 0) return list;
  const next = patched(list[at]!, patch(list[at]!));
  return next === list[at] ? list : list.map((item, i) => (i === at ? next : item));
}

function withCard(doc: CanvasDocument, id: string, patch: (card: CardRecord) => Partial<CardRecord>): CanvasDocument {
  const cards = patchedAt(doc.cards, id, patch);
  return cards === doc.cards ? doc : { ...doc, cards };
}

function withProject(doc: CanvasDocument, id: string, patch: (project: ProjectRecord) => Partial<ProjectRecord>): CanvasDocument {
  const projects = patchedAt(doc.projects, id, patch);
  return projects === doc.projects ? doc : { ...doc, projects };
}

// Kinds this build does not know are kept in the document but never drawn: they push no card aside
// and take no place in an arrangement.
const drawn = (card: CardRecord) => kindOf(card) !== undefined;
const isTerminal = (card: CardRecord) => card.type === 'terminal';

function terminalProject(projects: readonly ProjectRecord[]): string {
  return (projects.find((p) => !p.collapsed) ?? projects[0])?.id ?? '';
}

export function addCard(
  doc: CanvasDocument,
  counters: Counters,
  type: CardType,
  area: Size | null,
): { doc: CanvasDocument; counters: Counters } {
  // The navigator is one fixed record, never added by hand.
  if (!isCardType(type) || type === 'minimap') return { doc, counters };
  const dictation = type === 'agent-murmelle' ? doc.cards.find((c) => c.type === type) : undefined;
  if (dictation) return { doc: focusCard(doc, dictation.id), counters };
  const made = newCard(type, doc.cards, counters, doc.canvasView, area);
  const card = type === 'terminal' ? { ...made.card, projectId: terminalProject(doc.projects) } : made.card;
  const focusedId = type === 'blueprint' ? doc.focusedId : card.id;
  return { doc: { ...doc, cards: [...doc.cards, card], focusedId }, counters: made.counters };
}

// The pane to close goes back to the caller: the document only forgets the card. Wires that touch
// it stay.
export function closeCard(doc: CanvasDocument, id: string): { doc: CanvasDocument; closePane: string | null } {
  const card = doc.cards.find((c) => c.id === id);
  if (!card) return { doc, closePane: null };
  const terminal = isTerminal(card);
  if (terminal && doc.cards.filter(isTerminal).length === 1) return { doc, closePane: null };
  const cards = doc.cards.filter((c) => c.id !== id);
  const focusedId = doc.focusedId === id ? ((cards.find(isTerminal) ?? cards[0])?.id ?? '') : doc.focusedId;
  return { doc: { ...doc, cards, focusedId }, closePane: terminal ? id : null };
}

export function moveCard(doc: CanvasDocument, id: string, x: number, y: number): CanvasDocument {
  if (!finite(x, y)) return doc;
  return withCard(doc, id, (card) => nudge(doc.cards.filter(drawn), card, x, y));
}

export function resizeCard(doc: CanvasDocument, id: string, width: number, height: number, x: number, y: number): CanvasDocument {
  if (!finite(width, height, x, y)) return doc;
  return withCard(doc, id, () => ({ width, height, x, y }));
}

export const flipCard = (doc: CanvasDocument, id: string) => withCard(doc, id, (card) => ({ flipped: !card.flipped }));

// A pinned card's place is in board-area pixels: where the view draws it now.
export function pinCard(doc: CanvasDocument, id: string): CanvasDocument {
  const { panX, panY, scale } = doc.canvasView;
  return withCard(doc, id, (card) =>
    card.pinned === true ? {} : { x: card.x * scale + panX, y: card.y * scale + panY, pinned: true },
  );
}

export function unpinCard(doc: CanvasDocument, id: string): CanvasDocument {
  const { panX, panY, scale } = doc.canvasView;
  return withCard(doc, id, (card) =>
    card.pinned !== true ? {} : { x: snap((card.x - panX) / scale), y: snap((card.y - panY) / scale), pinned: false },
  );
}

export function setLayer(doc: CanvasDocument, id: string, n: number): CanvasDocument {
  if (!Number.isFinite(n)) return doc;
  return withCard(doc, id, () => ({ layer: clampLayer(n) }));
}

export const renameCard = (doc: CanvasDocument, id: string, name: string) => withCard(doc, id, () => ({ name }));

export const setCardProject = (doc: CanvasDocument, id: string, projectId: string) =>
  withCard(doc, id, () => ({ projectId }));

export function toggleModule(doc: CanvasDocument, id: string, key: ModuleKey): CanvasDocument {
  if (!Object.hasOwn(defaultModules(), key)) return doc;
  return withCard(doc, id, (card) => ({ modules: { ...card.modules, [key]: !card.modules[key] } }));
}

// A kind's own fields, merged in; one given as undefined is removed (its editor was emptied).
export function updateCard(doc: CanvasDocument, id: string, change: Partial<CardRecord>): CanvasDocument {
  const kept = Object.entries(change).filter(([key, value]) => key !== 'id' && !(value === undefined && baseFields.has(key)));
  return withCard(doc, id, () => Object.fromEntries(kept));
}

export const setRecipe = (doc: CanvasDocument, id: string, recipe: string) => withCard(doc, id, () => ({ recipe }));

// Focus goes to a card that exists, or to none (the empty id). Asked by the project browser, the
// card's project opens too, so the focused card can be seen.
export function focusCard(doc: CanvasDocument, id: string, fromProjectBrowser = false): CanvasDocument {
  const card = doc.cards.find((c) => c.id === id);
  if (id !== '' && !card) return doc;
  const focused = patched(doc, { focusedId: id });
  if (!fromProjectBrowser || !card || card.projectId === '') return focused;
  return withProject(focused, card.projectId, (project) => (project.collapsed ? { collapsed: false } : {}));
}

export function addWire(doc: CanvasDocument, fromCardId: string, fromPort: string, toCardId: string, toPort: string): CanvasDocument {
  const same = (w: CanvasDocument['wires'][number]) =>
    w.fromCardId === fromCardId && w.fromPort === fromPort && w.toCardId === toCardId && w.toPort === toPort;
  if (doc.wires.some(same)) return doc;
  const id = [fromCardId, fromPort, toCardId, toPort].join('-');
  return { ...doc, wires: [...doc.wires, { id, fromCardId, fromPort, toCardId, toPort }] };
}

export function removeWire(doc: CanvasDocument, id: string): CanvasDocument {
  const wires = doc.wires.filter((w) => w.id !== id);
  return wires.length === doc.wires.length ? doc : { ...doc, wires };
}

export function addProject(doc: CanvasDocument, counters: Counters): { doc: CanvasDocument; counters: Counters } {
  const project = counters.project + 1;
  const count = doc.projects.length;
  const record: ProjectRecord = {
    id: `proj${project}`,
    name: `project ${count + 1}`,
    collapsed: false,
    color: projectPalette[count % projectPalette.length]!,
  };
  return { doc: { ...doc, projects: [...doc.projects, record] }, counters: { ...counters, project } };
}

export const renameProject = (doc: CanvasDocument, id: string, name: string) => withProject(doc, id, () => ({ name }));

export const setProjectColor = (doc: CanvasDocument, id: string, color: string) => withProject(doc, id, () => ({ color }));

export const toggleProject = (doc: CanvasDocument, id: string) =>
  withProject(doc, id, (project) => ({ collapsed: !project.collapsed }));

export function setView(doc: CanvasDocument, view: CanvasView): CanvasDocument {
  const { panX, panY, scale } = view;
  if (!finite(panX, panY, scale) || scale <= 0) return doc;
  const canvasView = patched(doc.canvasView, { panX, panY, scale });
  return canvasView === doc.canvasView ? doc : { ...doc, canvasView };
}

// Only the values given: one left out (or undefined) keeps what the document has.
export function setLook(doc: CanvasDocument, look: LookChange): CanvasDocument {
  const { customColors, ...rest } = look;
  const given = Object.fromEntries(Object.entries(rest).filter(([, value]) => value !== undefined));
  const colors = customColors
    ? patched(doc.customColors, Object.fromEntries(Object.entries(customColors).filter(([, value]) => value !== undefined)))
    : doc.customColors;
  return patched(doc, { ...given, customColors: colors });
}

// An arrangement places the drawn cards and brings the view back to its start, so all of them can
// be found again.
function rearranged(doc: CanvasDocument, arrange: (cards: CardRecord[]) => CardRecord[]): CanvasDocument {
  const places = new Map(arrange(doc.cards.filter(drawn)).map((card) => [card.id, card]));
  const cards = doc.cards.map((card) => {
    const placed = places.get(card.id);
    return placed && (placed.x !== card.x || placed.y !== card.y) ? placed : card;
  });
  const moved = cards.some((card, i) => card !== doc.cards[i]);
  const canvasView = patched(doc.canvasView, defaultView());
  if (!moved && canvasView === doc.canvasView) return doc;
  return { ...doc, cards: moved ? cards : doc.cards, canvasView };
}

export const arrangeGrid = (doc: CanvasDocument) => rearranged(doc, inGrid);

export const arrangeHorizontal = (doc: CanvasDocument) => rearranged(doc, (cards) => inColumns(cards, doc.wires));
