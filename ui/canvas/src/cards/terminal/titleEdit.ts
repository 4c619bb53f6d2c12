// What leaving the title field does: a trimmed, non-empty text other than the name renames the
// card; anything else (blanks, the same name) keeps it.
export function committedName(text: string, name: string): string | null {
  const trimmed = text.trim();
  return trimmed !== '' && trimmed !== name ? trimmed : null;
}
