// What the access screens check before they call anything.

export const minPasswordLength = 8;
export const shortPasswordText = 'Password must be at least 8 characters';
export const mismatchText = 'Passwords do not match';
export const noVaultText = 'No vault found at that location. Check the path and try again.';

// The new master password and its confirmation; null when both are fine. Length counts UTF-16
// units, as the strings themselves do.
export function passwordProblem(password: string, confirmation: string): string | null {
  if (password.length < minPasswordLength) return shortPasswordText;
  if (password !== confirmation) return mismatchText;
  return null;
}

// The words of a phrase as typed over any number of lines: one blank between words. The back
// end judges the words themselves.
export const normalisePhrase = (typed: string) => typed.trim().split(/\s+/).filter(Boolean).join(' ');

// A vault location is absolute or starts at the home directory ("~" or "~/..."), which the back
// end expands. Anything else would be read against whatever folder the program runs in, so it is
// refused here, before a folder is made or looked for.
export function locationProblem(path: string): string | null {
  if (path.startsWith('/') || path === '~' || path.startsWith('~/')) return null;
  return `The vault location must be a full path, starting with / or ~/ (not "${path}")`;
}
