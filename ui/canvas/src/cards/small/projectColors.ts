// The colour of a project's dot, by the project's colour name. The to-do card follows the look's
// variables; the project browser uses fixed light shades, the same in either skin.
const themed: Record<string, string> = {
  cyan: 'var(--color-info)',
  green: 'var(--success)',
  yellow: 'var(--warning)',
  purple: 'var(--accent)',
  red: 'var(--danger)',
  orange: 'var(--color-orange)',
};

const light: Record<string, string> = {
  cyan: '#22d3ee',
  green: '#4ade80',
  yellow: '#facc15',
  purple: '#c084fc',
  red: '#f87171',
  orange: '#fb923c',
};

// A colour this build does not know (from a hand-edited file, say) still gets a dot.
const unknownColor = '#888';

const from = (table: Record<string, string>) => (color: string) =>
  Object.hasOwn(table, color) ? table[color]! : unknownColor;

export const themedProjectColor = from(themed);
export const lightProjectColor = from(light);
