// Reading the records of a saved document. The file may come from an older build, a newer one, or
// a hand that edited it: a field of the wrong type keeps its default instead of reaching the board,
// and a record without the fields that name it is dropped with a console line.
import { darkPalette } from '../look/palettes.ts';
import { kindOf } from './cardKinds.ts';
import { defaultModules } from './defaults.ts';
import { clamp, clampLayer, isFiniteNumber } from './numbers.ts';
import { projectPalette } from './operations.ts';
import type { CanvasView, CardRecord, CardType, CustomColors, ModuleFlags, ProjectRecord, WireRecord } from './types.ts';

export type Stored = Record<string, unknown>;

export const isStored = (value: unknown): value is Stored =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export const textOr = (value: unknown, fallback: string) => (typeof value === 'string' ? value : fallback);
const booleanOr = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const numberOr = (value: unknown, fallback: number) => (isFiniteNumber(value) ? value : fallback);

// The range pinching reaches; a saved view outside it came from no gesture.
const minScale = 0.1;
const maxScale = 2.5;
const hexColor = /^#[0-9a-f]{6}$/i;

// The fields a kind keeps in its record, by the type each must have; one of another type is
// removed, as if its editor had been emptied.
const kindFields: Partial<Record<CardType, Record<string, 'text' | 'number'>>> = {
  terminal: { cwd: 'text', startupCommand: 'text' },
  blueprint: { recipe: 'text', triggerFromCardId: 'text', onCompleteTarget: 'text' },
  'agent-murmelle': { matrixHost: 'text', matrixApiPort: 'number', matrixElementPort: 'number' },
};

function readModules(value: unknown): ModuleFlags {
  const modules = defaultModules();
  if (!isStored(value)) return modules;
  for (const key of Object.keys(modules) as (keyof ModuleFlags)[]) modules[key] = booleanOr(value[key], false);
  return modules;
}

// Fields of kinds this build does not know ride along untouched, so a save does not lose them.
export function readCard(value: unknown): CardRecord | null {
  // The empty id means "no card" to the focus.
  if (!isStored(value) || typeof value.id !== 'string' || value.id === '' || typeof value.type !== 'string') return null;
  const kind = kindOf({ type: value.type });
  const size = (stored: unknown, fallback: number) => (isFiniteNumber(stored) && stored > 0 ? stored : fallback);
  const card: CardRecord = {
    ...value,
    id: value.id,
    type: value.type,
    x: numberOr(value.x, 0),
    y: numberOr(value.y, 0),
    width: size(value.width, kind?.width ?? 0),
    height: size(value.height, kind?.height ?? 0),
    name: textOr(value.name, kind ? kind.newTitle([]) : value.type),
    projectId: textOr(value.projectId, ''),
    tags: Array.isArray(value.tags) ? value.tags.filter((tag): tag is string => typeof tag === 'string') : [],
    flipped: booleanOr(value.flipped, false),
    modules: readModules(value.modules),
  };
  if (typeof value.pinned !== 'boolean') delete card.pinned;
  if (isFiniteNumber(value.layer)) card.layer = clampLayer(value.layer);
  else delete card.layer;
  const fields = kindFields[card.type as CardType] ?? {};
  for (const [field, type] of Object.entries(fields)) {
    if (field in card && !(type === 'text' ? typeof card[field] === 'string' : isFiniteNumber(card[field]))) delete card[field];
  }
  if (card.type === 'blueprint' && card.recipe === undefined) card.recipe = '';
  return card;
}

export function readWire(value: unknown): WireRecord | null {
  if (!isStored(value)) return null;
  const { id, fromCardId, fromPort, toCardId, toPort } = value;
  const texts = [id, fromCardId, fromPort, toCardId, toPort];
  if (!texts.every((text) => typeof text === 'string')) return null;
  return { id, fromCardId, fromPort, toCardId, toPort } as WireRecord;
}

export function readProject(value: unknown): ProjectRecord | null {
  if (!isStored(value) || typeof value.id !== 'string') return null;
  const color = projectPalette.find((c) => c === value.color) ?? projectPalette[0]!;
  return { id: value.id, name: textOr(value.name, ''), collapsed: booleanOr(value.collapsed, false), color };
}

export function readView(value: unknown, fallback: CanvasView): CanvasView {
  if (!isStored(value)) return fallback;
  const scale = isFiniteNumber(value.scale) && value.scale > 0 ? clamp(value.scale, minScale, maxScale) : fallback.scale;
  return { panX: numberOr(value.panX, fallback.panX), panY: numberOr(value.panY, fallback.panY), scale };
}

// The dark palette with every well-formed stored colour over it. An older layout kept the chrome's
// opacity beside the colours: it counts while the colours carry none of their own (or 0).
export function readColors(value: unknown, olderChromeAlpha: unknown): CustomColors {
  const colors: CustomColors = { ...darkPalette };
  const stored = isStored(value) ? value : {};
  const fields = colors as unknown as Record<string, string | number>;
  for (const key of Object.keys(colors)) {
    const given = stored[key];
    if (typeof fields[key] === 'string' && typeof given === 'string' && hexColor.test(given)) fields[key] = given;
    if (typeof fields[key] === 'number' && isFiniteNumber(given)) fields[key] = clamp(given, 0, 1);
  }
  const ownChromeAlpha = isFiniteNumber(stored.chromeAlpha) && stored.chromeAlpha !== 0;
  if (!ownChromeAlpha && isFiniteNumber(olderChromeAlpha)) colors.chromeAlpha = clamp(olderChromeAlpha, 0, 1);
  return colors;
}

// The records of a stored list, or null when the value is not a list at all. Unreadable records,
// and records whose key repeats an earlier one, are dropped.
export function readList<T>(value: unknown, read: (item: unknown) => T | null, key: (record: T) => string, what: string): T[] | null {
  if (!Array.isArray(value)) return null;
  const seen = new Set<string>();
  const records: T[] = [];
  value.forEach((item, index) => {
    const record = read(item);
    if (record === null) {
      console.warn(`[canvas] stored ${what} ${index} dropped: not an object with the text fields that name a ${what}`);
    } else if (seen.has(key(record))) {
      console.warn(`[canvas] stored ${what} ${index} dropped: ${key(record)} appears twice`);
    } else {
      seen.add(key(record));
      records.push(record);
    }
  });
  return records;
}
