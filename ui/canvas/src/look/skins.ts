// The two skins, each a full set of style variables. The root's `data-theme` chooses one; the
// light set also holds before any skin is chosen. Themes and custom colours then override some of
// them on the root element itself.
//
// export type SkinId = 'dark' | 'light'
// export const skins: { id, name }[] — in the order the drawer offers them
// export const skinVariables: [variable, light, dark][] — every variable, in order
// export function skinVariablesOf(id): [variable, value][]
// export function skinStyleSheet(): string — the style sheet text of both sets
// export function installSkins(doc): void — adds that style sheet to a document, once
export type SkinId = 'dark' | 'light';

export const skins: readonly { id: SkinId; name: string }[] = [
  { id: 'dark', name: 'Dark' },
  { id: 'light', name: 'Light' },
];

type Row = readonly [variable: string, light: string, dark: string];
const same = (variable: string, value: string): Row => [variable, value, value];

const chartColors = ['#3b82f6', '#22c55e', '#f59e0b', '#a855f7', '#ec4899', '#6366f1', '#ef4444', '#f97316', '#14b8a6', '#06b6d4'];

export const skinVariables: readonly Row[] = [
  ['--canvas-bg', '#f5f5f7', '#13111c'],
  ['--canvas-dot', 'rgba(0,0,0,.12)', 'rgba(255,255,255,.1)'],
  ['--card-bg', '#ffffff', '#1e1b2e'],
  ['--card-border', 'rgba(0,0,0,.08)', 'rgba(255,255,255,.07)'],
  ['--card-border-focused', 'rgba(99,102,241,.5)', 'rgba(139,92,246,.5)'],
  same('--card-radius', '10px'),
  ['--card-shadow', '0 1px 3px rgba(0,0,0,.08), 0 4px 16px rgba(0,0,0,.04)', '0 1px 3px rgba(0,0,0,.4), 0 4px 16px rgba(0,0,0,.3)'],
  [
    '--card-shadow-focused',
    '0 0 0 2px rgba(99,102,241,.3), 0 4px 24px rgba(0,0,0,.12)',
    '0 0 0 2px rgba(139,92,246,.3), 0 4px 24px rgba(0,0,0,.5)',
  ],
  same('--card-font', '"Inter", system-ui, sans-serif'),
  ['--card-header-bg', 'rgba(0,0,0,.02)', 'rgba(0,0,0,.2)'],
  ['--card-header-border', 'rgba(0,0,0,.06)', 'rgba(255,255,255,.05)'],
  ['--handle-bg', 'rgba(0,0,0,.2)', 'rgba(139,92,246,.5)'],
  ['--handle-border', 'rgba(0,0,0,.3)', 'rgba(139,92,246,.8)'],
  ['--edge-color', 'rgba(0,0,0,.25)', 'rgba(139,92,246,.5)'],
  ['--text-primary', '#111118', '#e8e4f0'],
  ['--text-secondary', '#666680', '#9892b0'],
  ['--text-muted', '#aaaabc', '#4a4560'],
  ['--accent', '#6366f1', '#8b5cf6'],
  ['--accent-dim', 'rgba(99,102,241,.12)', 'rgba(139,92,246,.15)'],
  ['--accent-glow', 'rgba(99,102,241,.3)', 'rgba(139,92,246,.3)'],
  ['--bg-base', '245, 245, 247', '19, 17, 28'],
  ['--bg-surface', '255, 255, 255', '30, 27, 46'],
  ['--bg-raised', '250, 250, 252', '40, 36, 60'],
  ['--border', 'rgba(0,0,0,.08)', 'rgba(255,255,255,.07)'],
  ['--border-focus', 'rgba(99,102,241,.5)', 'rgba(139,92,246,.4)'],
  ['--danger', '#ef4444', '#f87171'],
  ['--success', '#10b981', '#34d399'],
  ['--warning', '#f59e0b', '#fbbf24'],
  ['--surface-alpha', '.9', '.15'],
  ['--chrome-alpha', '.95', '.72'],
  ['--chrome-bg', '228, 226, 238', '40, 36, 60'],
  ['--icon-filter', 'brightness(0) opacity(.6)', 'none'],
  ['--glass-blur', '12px', '14px'],
  ['--canvas-dot-opacity', '.5', '.4'],
  ['--color-work', '#0ea5e9', '#22d3ee'],
  ['--color-break', '#16a34a', '#4ade80'],
  ['--color-priority-high', '#ef4444', '#f87171'],
  ['--color-priority-med', '#f59e0b', '#fbbf24'],
  same('--color-priority-low', '#6b7280'),
  ['--color-agent-tag', '#9333ea', '#c084fc'],
  ['--color-info', '#0ea5e9', '#22d3ee'],
  ['--color-orange', '#f97316', '#fb923c'],
  ['--color-pink', '#ec4899', '#f472b6'],
  ...chartColors.map((color, i) => same(`--color-chart-${i + 1}`, color)),
  ['--color-border', 'rgba(0,0,0,.08)', 'rgba(255,255,255,.07)'],
  ['--color-border-hover', 'rgba(0,0,0,.15)', 'rgba(255,255,255,.12)'],
  ['--color-surface', 'rgba(255,255,255,.8)', 'rgba(30,27,46,.8)'],
  ['--color-surface-solid', '#ffffff', '#1e1b2e'],
  // These follow the theme, which writes the originals on the root.
  same('--color-text', 'var(--text-primary)'),
  same('--color-text-secondary', 'var(--text-secondary)'),
  same('--color-text-muted', 'var(--text-muted)'),
  same('--primary-400', 'var(--accent)'),
  same('--primary-500', 'var(--accent)'),
  same('--primary-600', 'var(--accent)'),
  ['--title-bar-bg', 'rgba(0,0,0,.02)', 'rgba(0,0,0,.2)'],
  ['--title-bar-border', '1px solid rgba(0,0,0,.06)', '1px solid rgba(139,92,246,.1)'],
  ['--wire-color', 'rgba(99,102,241,.5)', 'rgba(139,92,246,.65)'],
];

export const skinVariablesOf = (id: SkinId): [string, string][] =>
  skinVariables.map(([variable, light, dark]) => [variable, id === 'dark' ? dark : light]);

const block = (selector: string, id: SkinId) =>
  `${selector} {\n${skinVariablesOf(id)
    .map(([variable, value]) => `  ${variable}: ${value};`)
    .join('\n')}\n}`;

export const skinStyleSheet = (): string =>
  `${block(':root', 'light')}\n${block(':root[data-theme="dark"]', 'dark')}\n`;

const sheetId = 'tessaly-skins';

export function installSkins(doc: Document): void {
  if (doc.getElementById(sheetId)) return;
  const style = doc.createElement('style');
  style.id = sheetId;
  style.textContent = skinStyleSheet();
  doc.head.append(style);
}
