// What the settings drawer's choices do to the look. Each returns the fields that change, ready
// for the document's set-look operation.
//
// export function chooseSkin(skinId): { skinId, customColors } — the skin's own palette
// export function chooseTheme(customColors, themeId): { themeId, customColors } — the theme's
//   overlay laid over the current colours
// export function resetColors(): { customColors } — the dark palette, whatever the skin
// export function setColor(customColors, field, value): { customColors } — one field changed
import type { CustomColors } from '../document/types.ts';
import { darkPalette, lightPalette } from './palettes.ts';
import { themes } from './themes.ts';

export const chooseSkin = (skinId: string): { skinId: string; customColors: CustomColors } => ({
  skinId,
  customColors: { ...(skinId === 'light' ? lightPalette : darkPalette) },
});

// Only the drawer's own swatches choose a theme, so an unknown id has nothing to lay over.
export function chooseTheme(customColors: CustomColors, themeId: string): { themeId: string; customColors: CustomColors } {
  const overlay = themes.find((t) => t.id === themeId)?.overlay ?? {};
  return { themeId, customColors: { ...customColors, ...overlay } };
}

export const resetColors = (): { customColors: CustomColors } => ({ customColors: { ...darkPalette } });

export const setColor = <K extends keyof CustomColors>(
  customColors: CustomColors,
  field: K,
  value: CustomColors[K],
): { customColors: CustomColors } => ({ customColors: { ...customColors, [field]: value } });
