// A failed command as a page shows it: the bridge rejects with the back end's own text, which is
// shown unchanged; an Error shows its message, anything else as it prints.
export const errorText = (e: unknown): string =>
  typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
