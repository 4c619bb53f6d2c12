// A failed command's text as the cards show it: the bridge rejects with the back end's text, an
// Error or anything else.
export const failureText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
