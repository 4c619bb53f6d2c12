// What failed on the way to the back end goes to the console; the page carries on without it.
export function logFailure(what: string, reason: unknown): void {
  console.error(`[canvas] ${what} failed:`, reason);
}
