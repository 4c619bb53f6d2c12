// Applying the look to the page: the skin chooses a style sheet through `data-theme`, then the
// theme, the terminal transparency and the custom colours are written on the root element.
//
// export type Look — the document fields the look is made of
// export function lookVariables(look): [variable, value | null][] — in the order they are
//   written; null for a variable whose stored colour or number is unusable, which is then
//   removed so that the skin's own value shows
// export const darkIconFilter — the icon filter over a light board or chrome
// export function applyLook(root, look): void
import type { CanvasDocument } from '../document/types.ts';
import { channels, isLight, rgba } from './color.ts';
import { opacityRanges, clampTo } from './opacity.ts';
import { themeFor } from './themes.ts';

export type Look = Pick<CanvasDocument, 'themeId' | 'skinId' | 'terminalAlpha' | 'customColors'>;
export type LookVariable = [variable: string, value: string | null];

export const darkIconFilter = 'brightness(0) opacity(0.6)';

// A loaded document is not checked field by field; a wrong type here must not end the page.
const number = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n);
const text = (s: unknown): string => (typeof s === 'string' ? s : '');

function customVariables({ customColors: c }: Look): LookVariable[] {
  const chrome = channels(text(c.chromeColor));
  const alpha = (hex: unknown, a: unknown) => (number(a) ? rgba(text(hex), a) : null);
  return [
    ['--canvas-bg', channels(text(c.canvasBg)) ? c.canvasBg : null],
    ['--card-bg', alpha(c.cardBg, c.cardBgAlpha)],
    ['--chrome-bg', chrome ? chrome.join(', ') : null],
    ['--chrome-alpha', number(c.chromeAlpha) ? String(c.chromeAlpha) : null],
    ['--card-header-bg', number(c.chromeAlpha) ? alpha(c.chromeColor, c.chromeAlpha * 0.65) : null],
    ['--canvas-dot', alpha(c.dotColor, c.dotOpacity)],
    ['--card-border', alpha(c.trimColor, c.trimOpacity)],
    ['--card-border-focused', number(c.trimOpacity) ? alpha(c.trimColor, Math.min(1, c.trimOpacity * 2.5)) : null],
    ['--icon-filter', isLight(text(c.canvasBg)) || isLight(text(c.chromeColor)) ? darkIconFilter : 'none'],
  ];
}

export function lookVariables(look: Look): LookVariable[] {
  const alpha = look.terminalAlpha;
  return [
    ...themeFor(look.themeId).variables.map(([variable, value]): LookVariable => [variable, value]),
    ['--surface-alpha', number(alpha) ? String(clampTo(alpha, opacityRanges.terminalAlpha)) : null],
    ...customVariables(look),
  ];
}

export function applyLook(root: HTMLElement, look: Look): void {
  root.setAttribute('data-theme', text(look.skinId));
  for (const [variable, value] of lookVariables(look)) {
    if (value === null) root.style.removeProperty(variable);
    else root.style.setProperty(variable, value);
  }
}
