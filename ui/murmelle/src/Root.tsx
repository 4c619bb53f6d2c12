// Both windows load this one document; the path they were opened at picks the view: the
// recording indicator at "/overlay", the settings window everywhere else.
import { OverlayView } from './OverlayView.tsx';
import { SettingsView } from './SettingsView.tsx';

export function viewFor(pathname: string): 'overlay' | 'settings' {
  return pathname.replace(/\/+$/, '') === '/overlay' ? 'overlay' : 'settings';
}

export function Root({ pathname = window.location.pathname }: { pathname?: string }) {
  return viewFor(pathname) === 'overlay' ? <OverlayView /> : <SettingsView />;
}
