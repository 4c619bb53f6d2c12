// Custom themes: named sets of custom colours the user saved, kept by the back end's page storage
// (the page's own local storage starts empty at every launch) under one key, as a JSON list.
//
// export interface CustomTheme { name, colors }
// export const customThemesKey = 'tessaly_custom_themes'
// export function readCustomThemes(invoke): Promise<CustomTheme[]> — missing, unreadable or
//   unreachable storage reads as no themes; entries of the wrong shape are passed over
// export function saveCustomTheme(invoke, name, colors): Promise<StoreResult>
// export function deleteCustomTheme(invoke, name): Promise<StoreResult>
//   Both answer the list as it is kept afterwards, and a text when it could not be changed.
import type { Invoke } from '../document/backEnd.ts';
import type { CustomColors } from '../document/types.ts';
import { isHex } from './color.ts';
import { errorText } from '@belmorix/kit';

export interface CustomTheme {
  name: string;
  colors: CustomColors;
}

export interface StoreResult {
  themes: CustomTheme[];
  error?: string;
}

export const customThemesKey = 'tessaly_custom_themes';

const colorFields = ['canvasBg', 'cardBg', 'chromeColor', 'dotColor', 'trimColor'] as const;
const amountFields = ['cardBgAlpha', 'chromeAlpha', 'dotOpacity', 'trimOpacity'] as const;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// Only the nine fields are kept, so a stray key in the stored text never reaches the document.
function colorsOf(value: unknown): CustomColors | null {
  if (!isRecord(value)) return null;
  if (!colorFields.every((f) => isHex(value[f]))) return null;
  if (!amountFields.every((f) => typeof value[f] === 'number' && Number.isFinite(value[f]))) return null;
  return Object.fromEntries([...colorFields, ...amountFields].map((f) => [f, value[f]])) as unknown as CustomColors;
}

function themesOf(stored: unknown): CustomTheme[] {
  if (typeof stored !== 'string') return [];
  let list: unknown;
  try {
    list = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry): CustomTheme[] => {
    const colors = isRecord(entry) && typeof entry.name === 'string' ? colorsOf(entry.colors) : null;
    return colors ? [{ name: entry.name as string, colors }] : [];
  });
}

type Loaded = { themes: CustomTheme[] } | { error: string };

async function load(invoke: Invoke): Promise<Loaded> {
  try {
    return { themes: themesOf(await invoke('page_storage_get', { key: customThemesKey })) };
  } catch (e) {
    return { error: `The custom themes could not be read: ${errorText(e)}` };
  }
}

export async function readCustomThemes(invoke: Invoke): Promise<CustomTheme[]> {
  const loaded = await load(invoke);
  return 'themes' in loaded ? loaded.themes : [];
}

// A list that could not be read is not overwritten: that would lose every stored theme.
async function change(invoke: Invoke, edit: (themes: CustomTheme[]) => CustomTheme[]): Promise<StoreResult> {
  const loaded = await load(invoke);
  if ('error' in loaded) return { themes: [], error: loaded.error };
  const themes = edit(loaded.themes);
  try {
    await invoke('page_storage_set', { key: customThemesKey, value: JSON.stringify(themes) });
    return { themes };
  } catch (e) {
    return { themes: loaded.themes, error: `The custom themes could not be kept: ${errorText(e)}` };
  }
}

export const saveCustomTheme = (invoke: Invoke, name: string, colors: CustomColors): Promise<StoreResult> =>
  change(invoke, (themes) => {
    const chosen = name.trim() || `Custom ${themes.length + 1}`;
    return [...themes.filter((t) => t.name !== chosen), { name: chosen, colors: { ...colors } }];
  });

export const deleteCustomTheme = (invoke: Invoke, name: string): Promise<StoreResult> =>
  change(invoke, (themes) => themes.filter((t) => t.name !== name));
