// A failed command is written to the page's console and shown nowhere else.
export const toConsole = (reason: unknown) => console.error(reason);
