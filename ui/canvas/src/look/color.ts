// Colours as the look keeps them: "#" and six hexadecimal digits.
//
// export function normaliseHex(text): string | null — the colour a typed text stands for ("#" put
//   in front when missing), or null when it is none
// export function isHex(value): boolean — already in that form
// export function channels(hex): [r, g, b] | null — 0..255 each
// export function rgba(hex, alpha): string | null — "rgba(r,g,b,a)", alpha kept within 0..1
// export function unit(n): number — within 0..1, 0 for what is no number
// export function isLight(hex): boolean
// export interface Hsv { h, s, v } — whole degrees 0..360, whole percents 0..100
// export function hsvToHex(hsv): string — lower-case
// export function hexToHsv(hex): Hsv | null
export type Channels = [number, number, number];

const hexColor = /^#[0-9a-fA-F]{6}$/;

export function normaliseHex(text: string): string | null {
  const trimmed = text.trim();
  const hex = trimmed.startsWith('#') ? trimmed : `#${trimmed}`;
  return hexColor.test(hex) ? hex : null;
}

export const isHex = (value: unknown): value is string => typeof value === 'string' && hexColor.test(value);

export function channels(hex: string): Channels | null {
  if (!isHex(hex)) return null;
  return [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16)) as Channels;
}

// Sums such as 0.92 × 0.65 carry binary noise that has no place in a style text.
const tidy = (n: number) => Number(n.toFixed(4));

// Within 0..1; what is no number at all counts as 0.
export const unit = (n: number) => (Number.isFinite(n) ? Math.min(1, Math.max(0, n)) : 0);

export function rgba(hex: string, alpha: number): string | null {
  const c = channels(hex);
  if (!c || !Number.isFinite(alpha)) return null;
  return `rgba(${c.join(',')},${tidy(unit(alpha))})`;
}

export function isLight(hex: string): boolean {
  const c = channels(hex);
  if (!c) return false;
  const [r, g, b] = c.map((x) => x / 255) as Channels;
  return 0.299 * r + 0.587 * g + 0.114 * b > 0.55;
}

export interface Hsv {
  h: number;
  s: number;
  v: number;
}

const byte = (fraction: number) => Math.min(255, Math.max(0, Math.round(fraction * 255)));

export function hsvToHex({ h, s, v }: Hsv): string {
  const hue = Number.isFinite(h) ? h : 0;
  const sat = unit(s / 100);
  const val = unit(v / 100);
  const channel = (n: number) => {
    const k = (((n + hue / 60) % 6) + 6) % 6;
    return val - val * sat * Math.max(0, Math.min(k, 4 - k, 1));
  };
  return `#${[5, 3, 1].map((n) => byte(channel(n)).toString(16).padStart(2, '0')).join('')}`;
}

export function hexToHsv(hex: string): Hsv | null {
  const c = channels(hex);
  if (!c) return null;
  const [r, g, b] = c.map((x) => x / 255) as Channels;
  const max = Math.max(r, g, b);
  const d = max - Math.min(r, g, b);
  let hue = 0;
  if (d > 0 && max === r) hue = ((g - b) / d + 6) % 6;
  else if (d > 0 && max === g) hue = (b - r) / d + 2;
  else if (d > 0) hue = (r - g) / d + 4;
  return { h: Math.round(hue * 60), s: Math.round(max === 0 ? 0 : (d / max) * 100), v: Math.round(max * 100) };
}
