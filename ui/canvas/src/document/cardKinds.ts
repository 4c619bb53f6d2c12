// Every card kind the board knows: what a new card of it gets, how its frame moves and resizes,
// its ports and its colour in the navigator. What a kind draws inside its frame is in the faces
// table (cards/faces.ts), kept apart so the document's logic does not load the cards' libraries.
import type { ComponentType, PointerEvent } from 'react';
import type { CardRecord, CardType } from './types.ts';

export type ResizeVariant = 'handles' | 'corner' | 'none';
// "release": the document learns the new place once, when the drag ends; "live": at every move.
export type DragMode = 'release' | 'live';

export interface Port {
  id: string;
  label: string;
  color: string;
  direction: 'output' | 'input';
}

// What the frame hands a kind's body, back side, title and title-bar controls. The back end, the
// document operations and the whole document come from the canvas context (board/canvasContext).
export interface CardBodyProps {
  card: CardRecord;
  focused: boolean;
  // The view's scale for a card on the board, 1 for a pinned one.
  scale: number;
  flip(): void;
  // Starts moving the card, as a press on the front title bar does (for a back side's header).
  beginMove(e: PointerEvent): void;
}

export interface CardKind {
  width: number;
  height: number;
  // The title of a new card; a terminal's counts the terminals already there.
  newTitle: (existing: readonly CardRecord[]) => string;
  // Subtracted from the centre of the visible board to place a new card.
  offset: { x: number; y: number };
  minWidth: number;
  minHeight: number;
  resize: ResizeVariant;
  drag: DragMode;
  ports: readonly Port[];
  // A style variable of the look.
  navigatorColor: string;
  // Kinds without a back side show no flip button.
  flippable: boolean;
}

// What a kind draws; a kind without a body shows an empty frame, one without a back an empty back.
export interface CardFaces {
  body?: ComponentType<CardBodyProps>;
  back?: ComponentType<CardBodyProps>;
  // Drawn in place of the plain title text (a title that can be edited, say).
  title?: ComponentType<CardBodyProps>;
  // The kind's own controls in the title bar, before pin and flip.
  extra?: ComponentType<CardBodyProps>;
}

const named = (title: string) => () => title;

// A kind with no back side.
const frontOnly = (k: CardKind): CardKind => ({ ...k, flippable: false });

const terminalPorts: readonly Port[] = [
  { id: 'stdout', label: 'stdout', color: '#22d3ee', direction: 'output' },
  { id: 'otel-out', label: 'otel', color: '#fb923c', direction: 'output' },
  { id: 'ai-out', label: 'ai ctx', color: '#c084fc', direction: 'output' },
  { id: 'project-in', label: 'project', color: '#4ade80', direction: 'input' },
  { id: 'otel-in', label: 'otel', color: '#fb923c', direction: 'input' },
  { id: 'ai-in', label: 'ai ctx', color: '#c084fc', direction: 'input' },
];
const projectBrowserPorts: readonly Port[] = [
  { id: 'focus', label: 'focus', color: '#22d3ee', direction: 'output' },
  { id: 'project', label: 'project', color: '#4ade80', direction: 'output' },
];
const blueprintPorts: readonly Port[] = [
  { id: 'trigger-in', label: 'trigger', color: '#facc15', direction: 'input' },
  { id: 'trigger-out', label: 'done', color: '#facc15', direction: 'output' },
];

function kind(
  size: [number, number],
  title: CardKind['newTitle'],
  offset: [number, number],
  min: [number, number] | 'fixed',
  resize: ResizeVariant,
  drag: DragMode,
  navigatorColor: string,
  ports: readonly Port[] = [],
): CardKind {
  const [minWidth, minHeight] = min === 'fixed' ? size : min;
  return {
    width: size[0],
    height: size[1],
    newTitle: title,
    offset: { x: offset[0], y: offset[1] },
    minWidth,
    minHeight,
    resize,
    drag,
    ports,
    navigatorColor,
    flippable: true,
  };
}

export const cardKinds: Record<CardType, CardKind> = {
  terminal: kind(
    [640, 480],
    (cards) => `shell ${cards.filter((c) => c.type === 'terminal').length + 1}`,
    [320, 240],
    [280, 200],
    'handles',
    'release',
    '--color-info',
    terminalPorts,
  ),
  mux: kind([1024, 640], named('Mux'), [512, 320], [400, 300], 'handles', 'release', '--text-muted'),
  blueprint: kind([400, 520], named('Blueprint'), [200, 260], [360, 400], 'handles', 'live', '--text-muted', blueprintPorts),
  'markdown-pad': frontOnly(kind([400, 360], named('notes'), [200, 180], [280, 200], 'corner', 'release', '--color-chart-1')),
  'gwk-pulse': kind([1320, 400], named('gwk pulse'), [200, 160], [360, 280], 'handles', 'release', '--color-break'),
  'gwk-metrics': kind([160, 320], named('gwk metrics'), [80, 160], [160, 240], 'handles', 'release', '--color-break'),
  'gwk-events': kind([360, 480], named('gwk events'), [180, 240], [360, 280], 'handles', 'release', '--color-break'),
  'gwk-neurovel': kind([160, 320], named('neurovel'), [80, 160], [160, 200], 'handles', 'release', '--accent'),
  'agent-lockmere': kind([160, 320], named('lockmere'), [80, 160], [160, 240], 'handles', 'release', '--warning'),
  'agent-murmelle': kind([280, 400], named('murmelle'), [140, 200], [200, 280], 'handles', 'release', '--color-pink'),
  'agent-thinkrel': kind([280, 400], named('thinkrel'), [140, 200], [200, 280], 'handles', 'release', '--accent'),
  drovel: kind([360, 400], named('drovel'), [200, 160], [320, 320], 'handles', 'live', '--text-muted'),
  'kanban-board': kind([800, 500], named('Drovel Board'), [400, 250], [600, 320], 'handles', 'live', '--text-muted'),
  timer: frontOnly(kind([160, 280], named('timer'), [80, 140], 'fixed', 'none', 'release', '--color-orange')),
  todo: frontOnly(kind([240, 360], named('todos'), [120, 180], [200, 240], 'corner', 'release', '--warning')),
  projectbrowser: kind(
    [200, 400],
    named('projects'),
    [100, 200],
    [160, 240],
    'handles',
    'release',
    '--text-muted',
    projectBrowserPorts,
  ),
  'pixel-agents': frontOnly(kind([500, 360], named('Pixel Agents'), [480, 264], 'fixed', 'none', 'release', '--text-muted')),
  minimap: kind([250, 180], named('navigator'), [125, 90], 'fixed', 'none', 'live', '--text-muted'),
};

export const isCardType = (type: string): type is CardType => Object.hasOwn(cardKinds, type);

// The kind of a record, or none for a kind this build does not draw.
export const kindOf = (card: Pick<CardRecord, 'type'>): CardKind | undefined =>
  isCardType(card.type) ? cardKinds[card.type] : undefined;

export const portsOf = (card: Pick<CardRecord, 'type'>): readonly Port[] => kindOf(card)?.ports ?? [];
