// Copies a value to the desktop's clipboard and takes it away again after a while, so a password
// does not wait there for whatever pastes next. The value is cleared only while the clipboard still
// holds it: where the page may not read the clipboard, it is left alone rather than wiping
// something the user copied since.
export const clipboardClearMs = 30_000;

export async function copyText(text: string, clearAfterMs = clipboardClearMs): Promise<void> {
  await navigator.clipboard.writeText(text);
  setTimeout(() => void clearIfStill(text), clearAfterMs);
}

async function clearIfStill(text: string): Promise<void> {
  try {
    if ((await navigator.clipboard.readText()) === text) await navigator.clipboard.writeText('');
  } catch {
    // this page may not read the clipboard here
  }
}
