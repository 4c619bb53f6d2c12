// What the back face reads straight from the text, without a check: the name line and two counts.
// They look at lines only, so they answer for a text the check rejects too.

const lines = (text: string) => text.split('\n');

// The top-level name as written, one quote taken off each end; else the card's own name.
export function pipelineNameOf(text: string, cardName: string): string {
  const line = lines(text).find((l) => l.startsWith('name:'));
  if (line !== undefined) return line.slice('name:'.length).replace(/^[ \t]+/, '').replace(/^["']|["']$/g, '');
  return cardName || 'Blueprint';
}

// Node entries in the card's own layout, two blanks deep; other indents are not counted.
export const nodeEntryCount = (text: string): number => lines(text).filter((l) => /^[ \t]{2}-[ \t]+id:/.test(l)).length;

// A line of blanks only counts as empty.
export const filledLineCount = (text: string): number => lines(text).filter((l) => l.trim() !== '').length;
