// The opacity and transparency controls of the settings drawer: each keeps its value within its
// own range, from the slider and from the whole-percent field alike.
//
// export const opacityRanges — per field: "Dot intensity", "Card opacity", "Trim opacity",
//   "Chrome opacity", "Terminal background"
// export function clampTo(value, range): number
// export function percentText(value): string — the field's text, a whole percent
// export function fromPercentText(text, range): number | null — null for a text that is no number
export interface Range {
  min: number;
  max: number;
}

export type OpacityField = 'dotOpacity' | 'cardBgAlpha' | 'chromeAlpha' | 'trimOpacity' | 'terminalAlpha';

export const opacityRanges: Readonly<Record<OpacityField, Readonly<Range>>> = {
  dotOpacity: { min: 0, max: 1 },
  cardBgAlpha: { min: 0, max: 1 },
  chromeAlpha: { min: 0.1, max: 1 },
  trimOpacity: { min: 0, max: 1 },
  terminalAlpha: { min: 0, max: 0.95 },
};

export const clampTo = (value: number, { min, max }: Range): number => Math.min(max, Math.max(min, value));

export const percentText = (value: number): string => String(Math.round(value * 100));

export function fromPercentText(text: string, range: Range): number | null {
  if (text.trim() === '') return null;
  const percent = Number(text);
  if (!Number.isFinite(percent)) return null;
  return clampTo(Math.round(percent) / 100, range);
}
