// A command's failure or a rejected answer as the page shows it: its own text, unchanged.
export const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
