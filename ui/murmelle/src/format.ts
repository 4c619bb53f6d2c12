// The texts and sizes the views compute from the back end's values.

// Five level bars: bar i is 10 px plus 22 px times the part of the level that reaches it.
export const barHeights = (level: number) =>
  [0, 1, 2, 3, 4].map((i) => 10 + 22 * Math.min(1, Math.max(0, level * 5 - i)));

// The beginning of a transcript as the indicator shows it (characters, not UTF-16 units).
export function preview(text: string, limit = 60) {
  const chars = [...text];
  return chars.length > limit ? `${chars.slice(0, limit).join('')}...` : text;
}

export const modelSize = (sizeMb: number) => (sizeMb >= 1000 ? `${(sizeMb / 1024).toFixed(1)} GB` : `${sizeMb} MB`);

export const wordsPerMinute = (rate: number) => `${Math.round(100 + rate * 350)} WPM`;

// The Hold Threshold field's text as milliseconds: a whole decimal number, 200 when it gives no
// number or 0. A negative reads as no number: the back end refuses it, and with it every later
// change that carries the record.
export function thresholdFrom(text: string) {
  const ms = Number.parseInt(text, 10);
  return Number.isNaN(ms) || ms <= 0 ? 200 : ms;
}

// "macos" is spelt as the system spells itself; any other platform text as it comes.
export const platformName = (platform: string) => (platform === 'macos' ? 'macOS' : platform);

export const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
