// A failed command rejects with the back end's text; anything else is shown as it prints.
export const errorText = (e: unknown): string =>
  typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
