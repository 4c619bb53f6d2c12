// The label of the window this document runs in. The application hands it over in the address's
// fragment beside the bridge token (#token=...&label=...), so a window without any shell command
// granted still knows which page tree to show; without one the document is the main window's.
export function windowLabel(loc: Location = window.location): string {
  return new URLSearchParams(loc.hash.replace(/^#/, '')).get('label') || 'main';
}
