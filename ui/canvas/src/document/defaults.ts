// The document of a first launch (or of a launch whose saved document could not be used), and the
// record a new card of each kind starts as.
import { addPosition } from '../geometry/addPosition.ts';
import { darkPalette } from '../look/palettes.ts';
import { cardKinds } from './cardKinds.ts';
import type { CanvasDocument, CanvasView, CardRecord, CardType, Counters, ModuleFlags, ProjectRecord, Size } from './types.ts';

export const navigatorId = 'minimap-persistent';
export const defaultProjectId = 'proj1';

// The navigator sits above the status bar (56 px of chrome below the board area).
const navigatorHeight = 180;
const windowChrome = 56;
const navigatorMargin = 10;

export const defaultView = (): CanvasView => ({ panX: 40, panY: 40, scale: 1 });

export const defaultModules = (): ModuleFlags => ({
  neurovel: false,
  murmelle: false,
  lockmere: false,
  gwk: false,
  tasperune: false,
  quillomar: false,
});

interface Frame {
  x: number;
  y: number;
  width: number;
  height: number;
}

function record(id: string, type: string, frame: Frame, name: string, projectId: string): CardRecord {
  return { id, type, ...frame, name, projectId, tags: [], flipped: false, modules: defaultModules() };
}

// [type, x, y, width, height, name]: the default board, in its order.
const presets: [CardType, number, number, number, number, string][] = [
  ['agent-lockmere', 60, 40, 160, 280, 'lockmere'],
  ['agent-murmelle', 60, 360, 160, 280, 'murmelle'],
  ['terminal', 260, 40, 640, 480, 'shell 1'],
  ['terminal', 940, 40, 640, 480, 'shell 2'],
  ['terminal', 260, 560, 640, 480, 'shell 3'],
  ['terminal', 940, 560, 640, 480, 'shell 4'],
  ['gwk-pulse', 260, 1080, 1320, 240, 'pulse'],
  ['gwk-neurovel', 1620, 40, 160, 280, 'neurovel'],
  ['gwk-metrics', 1620, 360, 160, 280, 'metrics'],
  ['gwk-events', 1620, 680, 360, 280, 'events'],
];

export const defaultBoard = (): CardRecord[] =>
  presets.map(([type, x, y, width, height, name], i) =>
    record(`preset-${1001 + i}`, type, { x, y, width, height }, name, type === 'terminal' ? defaultProjectId : ''),
  );

export function navigatorCard(window: Size): CardRecord {
  const { width, height } = cardKinds.minimap;
  const y = window.height - navigatorHeight - navigatorMargin - windowChrome;
  const frame = { x: navigatorMargin, y, width, height };
  return { ...record(navigatorId, 'minimap', frame, 'navigator', ''), pinned: true, layer: 9 };
}

export const defaultProject = (): ProjectRecord => ({ id: defaultProjectId, name: 'default', collapsed: false, color: 'cyan' });

// The default project has taken number 1; no card id has been handed out yet.
export const initialCounters = (): Counters => ({ card: 0, project: 1 });

export const firstLaunchDocument = (window: Size): CanvasDocument => ({
  version: 1,
  cards: [...defaultBoard(), navigatorCard(window)],
  wires: [],
  canvasView: defaultView(),
  projects: [defaultProject()],
  focusedId: 'preset-1001',
  themeId: 'obsidian',
  skinId: 'dark',
  terminalAlpha: 0.15,
  customColors: { ...darkPalette },
  showNavigator: true,
});

// A new card of a kind at the add position of the current view. Blueprints take a random id, so
// the counters are left as they were for them; their recipe starts empty. The project is the add
// operation's to choose.
export function newCard(
  type: CardType,
  existing: readonly CardRecord[],
  counters: Counters,
  view: CanvasView,
  area: Size | null,
): { card: CardRecord; counters: Counters } {
  const kind = cardKinds[type];
  const frame = { ...addPosition(view, area, kind.offset), width: kind.width, height: kind.height };
  const name = kind.newTitle(existing);
  if (type === 'blueprint') return { card: { ...record(crypto.randomUUID(), type, frame, name, ''), recipe: '' }, counters };
  const card = counters.card + 1;
  return { card: record(`p${card}`, type, frame, name, ''), counters: { ...counters, card } };
}
