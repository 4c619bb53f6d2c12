// How a name is written after "name: " so that reading the blueprint gives back the very text that
// was typed. A plain name stays bare, as people write it; anything YAML would read otherwise
// (a mapping, a comment, an indicator, a null, trimmed blanks, a line break) goes in as a JSON
// string, which YAML reads as a double-quoted scalar.

const indicators = new Set([...'-?:,[]{}#&*!|>\'"%@`']);
const nullWords = new Set(['', '~', 'null', 'Null', 'NULL']);

export function needsQuotes(name: string): boolean {
  return (
    nullWords.has(name) ||
    indicators.has(name[0]!) ||
    name !== name.trim() ||
    /:([ \t]|$)/.test(name) ||
    /[ \t]#/.test(name) ||
    /[\u0000-\u001f\u007f]/.test(name)
  );
}

export const yamlName = (name: string): string => (needsQuotes(name) ? JSON.stringify(name) : name);
