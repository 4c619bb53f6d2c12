// The window's bridge token arrives in the address's fragment (#token=...). It is taken once and
// removed from the address bar at once, so it is neither left on screen nor kept in the history
// entry; other fragment parameters stay.
export function takeToken(loc: Location = window.location, hist: History = window.history): string | null {
  const params = new URLSearchParams(loc.hash.replace(/^#/, ''));
  if (!params.has('token')) return null;
  const token = params.get('token');
  params.delete('token');
  const rest = params.toString();
  hist.replaceState(hist.state, '', `${loc.pathname}${loc.search}${rest ? `#${rest}` : ''}`);
  return token || null;
}
