// The canvas document: everything the board shows and keeps between launches. The back end stores
// it as one text and never looks inside; the keys and their order are this page's alone.

export type CardType =
  | 'terminal'
  | 'mux'
  | 'blueprint'
  | 'markdown-pad'
  | 'gwk-pulse'
  | 'gwk-metrics'
  | 'gwk-events'
  | 'gwk-neurovel'
  | 'agent-lockmere'
  | 'agent-murmelle'
  | 'agent-thinkrel'
  | 'drovel'
  | 'kanban-board'
  | 'timer'
  | 'todo'
  | 'projectbrowser'
  | 'pixel-agents'
  | 'minimap';

export interface ModuleFlags {
  neurovel: boolean;
  murmelle: boolean;
  lockmere: boolean;
  gwk: boolean;
  tasperune: boolean;
  quillomar: boolean;
}
export type ModuleKey = keyof ModuleFlags;

// One card. `type` is a text, not only a CardType: kinds a newer build wrote are kept as they are
// (never drawn) so that a save does not lose them. Fields a card kind adds (a terminal's `cwd`, a
// blueprint's `recipe`, ...) ride along in the same record.
export interface CardRecord {
  id: string;
  type: string;
  x: number;
  y: number;
  width: number;
  height: number;
  name: string;
  projectId: string;
  tags: string[];
  flipped: boolean;
  modules: ModuleFlags;
  pinned?: boolean;
  layer?: number;
  [field: string]: unknown;
}

export interface WireRecord {
  id: string;
  fromCardId: string;
  fromPort: string;
  toCardId: string;
  toPort: string;
}

export type ProjectColor = 'cyan' | 'green' | 'yellow' | 'purple' | 'red' | 'orange';

export interface ProjectRecord {
  id: string;
  name: string;
  collapsed: boolean;
  color: ProjectColor | string;
}

// A board point (x, y) is drawn at (x × scale + panX, y × scale + panY) inside the board area.
export interface CanvasView {
  panX: number;
  panY: number;
  scale: number;
}

export interface CustomColors {
  canvasBg: string;
  cardBg: string;
  cardBgAlpha: number;
  chromeColor: string;
  chromeAlpha: number;
  dotColor: string;
  dotOpacity: number;
  trimColor: string;
  trimOpacity: number;
}

// Key order is the saved order.
export interface CanvasDocument {
  version: 1;
  cards: CardRecord[];
  wires: WireRecord[];
  canvasView: CanvasView;
  projects: ProjectRecord[];
  focusedId: string;
  themeId: string;
  skinId: string;
  terminalAlpha: number;
  customColors: CustomColors;
  showNavigator: boolean;
}

// The ids handed out so far; rebuilt from the ids on load, never saved.
export interface Counters {
  card: number;
  project: number;
}

// Sizes of the window and of the board area, in pixels, for the rules that depend on them.
export interface Size {
  width: number;
  height: number;
}
