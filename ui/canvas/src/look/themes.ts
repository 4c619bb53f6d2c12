// The twelve accent themes. Each writes fourteen style variables over the skin's and, when
// chosen, lays its overlay over the custom colours.
//
// export interface Theme { id, name, preview, variables, overlay }
// export const themeVariableNames — the fourteen variables a theme writes, in order
// export const themes: Theme[] — in the drawer's order
// export const defaultThemeId = 'obsidian'
// export function themeFor(id): Theme — the theme shown for an id; the first for an unknown one
// export function swatchBackground(theme): string — the board colour half of its swatch
import type { CustomColors } from '../document/types.ts';

export interface Theme {
  id: string;
  name: string;
  preview: string;
  variables: readonly (readonly [string, string])[];
  overlay: Readonly<Partial<CustomColors>>;
}

export const themeVariableNames = [
  '--bg-base',
  '--bg-surface',
  '--bg-raised',
  '--border',
  '--border-focus',
  '--text-primary',
  '--text-secondary',
  '--text-muted',
  '--accent',
  '--accent-dim',
  '--accent-glow',
  '--danger',
  '--success',
  '--warning',
] as const;

type Overlay = [canvasBg: string, cardBg: string, cardBgAlpha: number | null, chromeColor: string, chromeAlpha: number | null, dotColor: string, dotOpacity: number, trimColor: string, trimOpacity: number];

function theme(id: string, name: string, preview: string, values: readonly string[], o: Overlay): Theme {
  const [canvasBg, cardBg, cardBgAlpha, chromeColor, chromeAlpha, dotColor, dotOpacity, trimColor, trimOpacity] = o;
  return {
    id,
    name,
    preview,
    variables: themeVariableNames.map((variable, i) => [variable, values[i]!] as const),
    overlay: {
      canvasBg,
      cardBg,
      ...(cardBgAlpha === null ? {} : { cardBgAlpha }),
      chromeColor,
      ...(chromeAlpha === null ? {} : { chromeAlpha }),
      dotColor,
      dotOpacity,
      trimColor,
      trimOpacity,
    },
  };
}

export const themes: readonly Theme[] = [
  theme(
    'eclipse', 'Eclipse', '#22d3ee',
    ['10, 10, 16', '14, 14, 26', '20, 20, 40', 'rgba(34,211,238,0.1)', 'rgba(34,211,238,0.45)', '#e2e8f0', '#94a3b8', '#4a5568', '#22d3ee', 'rgba(34,211,238,0.15)', 'rgba(34,211,238,0.3)', '#ff6b6b', '#51cf66', '#ffd43b'],
    ['#0a0a10', '#0e0e1a', null, '#141428', null, '#22d3ee', 0.14, '#22d3ee', 0.2],
  ),
  theme(
    'navy', 'Navy', '#3b82f6',
    ['8, 12, 24', '12, 20, 42', '18, 30, 58', 'rgba(59,130,246,0.1)', 'rgba(59,130,246,0.45)', '#f1f5f9', '#94a3b8', '#475569', '#3b82f6', 'rgba(59,130,246,0.15)', 'rgba(59,130,246,0.3)', '#ef4444', '#10b981', '#f59e0b'],
    ['#080c18', '#0c142a', null, '#12203c', null, '#3b82f6', 0.14, '#3b82f6', 0.2],
  ),
  theme(
    'dracula', 'Dracula', '#bd93f9',
    ['22, 18, 36', '30, 26, 48', '40, 34, 62', 'rgba(189,147,249,0.12)', 'rgba(189,147,249,0.45)', '#f8f8f2', '#cdd6f4', '#6272a4', '#bd93f9', 'rgba(189,147,249,0.15)', 'rgba(189,147,249,0.3)', '#ff5555', '#50fa7b', '#ffb86c'],
    ['#161224', '#1e1a30', null, '#282240', null, '#bd93f9', 0.16, '#bd93f9', 0.22],
  ),
  theme(
    'nord', 'Nord', '#88c0d0',
    ['36, 41, 54', '46, 52, 66', '58, 66, 84', 'rgba(216,222,233,0.09)', 'rgba(136,192,208,0.45)', '#eceff4', '#d8dee9', '#4c566a', '#88c0d0', 'rgba(136,192,208,0.15)', 'rgba(136,192,208,0.3)', '#bf616a', '#a3be8c', '#ebcb8b'],
    ['#242936', '#2e3442', null, '#3a4254', null, '#88c0d0', 0.14, '#88c0d0', 0.18],
  ),
  theme(
    'matrix', 'Matrix', '#00ff41',
    ['0, 5, 0', '0, 9, 0', '0, 16, 0', 'rgba(0,255,65,0.1)', 'rgba(0,255,65,0.45)', '#00ff41', '#00bb30', '#005515', '#00ff41', 'rgba(0,255,65,0.12)', 'rgba(0,255,65,0.3)', '#ff2200', '#00ff41', '#aaff00'],
    ['#000500', '#000900', null, '#001000', null, '#00ff41', 0.22, '#00ff41', 0.28],
  ),
  theme(
    'obsidian', 'Obsidian', '#8b5cf6',
    ['19, 17, 28', '30, 27, 46', '40, 36, 60', 'rgba(139,92,246,0.12)', 'rgba(139,92,246,0.45)', '#e8e4f0', '#9892b0', '#4a4560', '#8b5cf6', 'rgba(139,92,246,0.15)', 'rgba(139,92,246,0.3)', '#f87171', '#34d399', '#fbbf24'],
    ['#13111c', '#1e1b2e', null, '#28243c', null, '#8b5cf6', 0.15, '#8b5cf6', 0.22],
  ),
  theme(
    'slate', 'Slate', '#3b82f6',
    ['15, 18, 25', '22, 27, 38', '30, 37, 52', 'rgba(148,163,184,0.08)', 'rgba(59,130,246,0.4)', '#f1f5f9', '#94a3b8', '#475569', '#3b82f6', 'rgba(59,130,246,0.12)', 'rgba(59,130,246,0.25)', '#ef4444', '#22c55e', '#eab308'],
    ['#0f1219', '#161b26', 0.95, '#1e2534', 0.92, '#3b82f6', 0.1, '#3b82f6', 0.15],
  ),
  theme(
    'carbon', 'Carbon', '#60a5fa',
    ['13, 13, 15', '20, 20, 23', '28, 28, 32', 'rgba(240,246,252,0.06)', 'rgba(96,165,250,0.4)', '#f0f6fc', '#8b949e', '#484f58', '#60a5fa', 'rgba(96,165,250,0.12)', 'rgba(96,165,250,0.25)', '#f85149', '#3fb950', '#d29922'],
    ['#0d0d0f', '#141417', 0.97, '#1c1c20', 0.9, '#60a5fa', 0.08, '#60a5fa', 0.12],
  ),
  theme(
    'copper', 'Copper', '#f97316',
    ['14, 10, 7', '22, 16, 11', '32, 24, 17', 'rgba(249,115,22,0.1)', 'rgba(249,115,22,0.4)', '#faf0e6', '#c8aa91', '#7a6050', '#f97316', 'rgba(249,115,22,0.15)', 'rgba(249,115,22,0.3)', '#ef4444', '#86efac', '#fbbf24'],
    ['#0e0a07', '#161008', 0.95, '#20180f', 0.88, '#f97316', 0.15, '#f97316', 0.2],
  ),
  theme(
    'stone', 'Stone', '#0a84ff',
    ['28, 28, 30', '44, 44, 46', '58, 58, 60', 'rgba(60,60,67,0.22)', 'rgba(10,132,255,0.5)', '#f2f2f7', '#aeaeb2', '#636366', '#0a84ff', 'rgba(10,132,255,0.12)', 'rgba(10,132,255,0.25)', '#ff453a', '#32d74b', '#ffd60a'],
    ['#1c1c1e', '#2c2c2e', 0.97, '#3a3a3c', 0.96, '#0a84ff', 0.08, '#aeaeb2', 0.14],
  ),
  theme(
    'mono', 'Mono', '#e0e0e0',
    ['8, 8, 8', '14, 14, 14', '22, 22, 22', 'rgba(255,255,255,0.06)', 'rgba(255,255,255,0.3)', '#f5f5f5', '#a0a0a0', '#505050', '#e0e0e0', 'rgba(224,224,224,0.08)', 'rgba(224,224,224,0.15)', '#ff5f5f', '#5fff87', '#ffdf5f'],
    ['#080808', '#0e0e0e', 0.97, '#161616', 0.92, '#e0e0e0', 0.07, '#e0e0e0', 0.1],
  ),
  theme(
    'fog', 'Fog', '#e0e0e0',
    ['242, 242, 247', '255, 255, 255', '229, 229, 234', 'rgba(60,60,67,0.1)', 'rgba(0,122,255,0.4)', '#1c1c1e', '#3a3a3c', '#aeaeb2', '#007aff', 'rgba(0,122,255,0.1)', 'rgba(0,122,255,0.2)', '#ff3b30', '#34c759', '#ff9500'],
    ['#1c1c1c', '#ffffff', 0.97, '#b0b0b0', 0.96, '#007aff', 0.07, '#007aff', 0.1],
  ),
];

export const defaultThemeId = 'obsidian';

export const themeFor = (id: string): Theme => themes.find((t) => t.id === id) ?? themes[0]!;

export const swatchBackground = (t: Theme): string => t.overlay.canvasBg ?? '#13111c';
