// Both windows load this one document; the path they were opened at picks the view: the
// recording indicator at "/overlay", the settings window everywhere else. Each page holds the
// store of its window.
import { useState } from 'react';
import { OverlayView } from './OverlayView.tsx';
import { SettingsView } from './SettingsView.tsx';
import { Store, StoreContext } from './store.ts';

export function viewFor(pathname: string): 'overlay' | 'settings' {
  return pathname.startsWith('/overlay') ? 'overlay' : 'settings';
}

export function Root({ pathname = window.location.pathname }: { pathname?: string }) {
  const [store] = useState(() => new Store());
  return (
    <StoreContext.Provider value={store}>
      {viewFor(pathname) === 'overlay' ? <OverlayView /> : <SettingsView />}
    </StoreContext.Provider>
  );
}
