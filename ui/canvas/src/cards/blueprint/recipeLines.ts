// The blueprint text as the card edits it: a list of lines, and the block of lines that belongs
// to one step. A final newline ends the last line rather than starting an empty one, so edits
// keep it without adding blank lines.

export interface Lines {
  lines: string[];
  endsWithNewline: boolean;
}

export function splitLines(text: string): Lines {
  const endsWithNewline = text.endsWith('\n');
  return { lines: (endsWithNewline ? text.slice(0, -1) : text).split('\n'), endsWithNewline };
}

export const joinLines = ({ lines, endsWithNewline }: Lines): string =>
  lines.join('\n') + (endsWithNewline && lines.length > 0 ? '\n' : '');

const indentOf = (line: string) => /^[ \t]*/.exec(line)![0].length;

// Blank lines and comments never end a block: they may sit between a step's keys.
const isFiller = (line: string) => {
  const trimmed = line.trim();
  return trimmed === '' || trimmed.startsWith('#');
};

// The step's header line and the index just past its block, or null when no line is its header.
export function stepBlock(lines: readonly string[], id: string): { start: number; end: number } | null {
  const header = `- id: ${id}`;
  const start = lines.findIndex((line) => line.trim() === header);
  if (start < 0) return null;
  const depth = indentOf(lines[start]!);
  let end = start + 1;
  while (end < lines.length && (isFiller(lines[end]!) || indentOf(lines[end]!) > depth)) end += 1;
  return { start, end };
}
