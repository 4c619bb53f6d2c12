// Number formats of the console's figures.

// Totals and tooltips: millions and thousands with one decimal, whole numbers as they are, any
// other value with two decimals.
export function compactNumber(value: number): string {
  if (value >= 1_000_000) return `${(value / 1_000_000).toFixed(1)}M`;
  if (value >= 1_000) return `${(value / 1_000).toFixed(1)}k`;
  if (Number.isInteger(value)) return String(value);
  return value.toFixed(2);
}

// Counts with the user's digit grouping.
export const grouped = (value: number) => value.toLocaleString();

// A typed number read the way a leading-digits parse reads it ("2.5" is 2, " 7x" is 7); blank is 0
// and a text with no leading number is NaN, which the command then refuses with its own text.
export function leadingInt(text: string): number {
  return text.trim() === '' ? 0 : parseInt(text, 10);
}
