// The main window's frame: the first-run wizard until it has ended once, then the navigation bar
// with the version and, below it, the current page only.
import { useEffect, useState } from 'react';
import { useAlive, useVersion } from '@belmorix/kit';
import { invoke } from './commands.ts';
import { pages, type PageKey } from './pages.tsx';
import { Wizard } from './setup/Wizard.tsx';

// Kept in the app's page storage, so the wizard comes once per user: the web view's own storage
// belongs to the page's origin, which changes with the bridge's port at every launch. Only "true"
// counts as done.
export const setupDone = 'neurovel_setup_done';

export function App() {
  const [current, setCurrent] = useState<PageKey>('status');
  const version = useVersion();
  // null until the mark is read; a mark that cannot be read shows the wizard.
  const [wizard, setWizard] = useState<boolean | null>(null);
  const alive = useAlive();
  useEffect(() => {
    invoke('page_storage_get', { key: setupDone }).then(
      (mark) => alive.current && setWizard(mark !== 'true'),
      () => alive.current && setWizard(true),
    );
  }, [alive]);
  if (wizard === null) return null;
  if (wizard) {
    const end = () => {
      invoke('page_storage_set', { key: setupDone, value: 'true' }).catch((error) =>
        console.error('Failed to keep the end of the setup:', error),
      );
      setWizard(false);
    };
    return <Wizard onDone={end} />;
  }
  const { View } = pages.find((page) => page.key === current)!;
  return (
    <div className="app">
      <nav className="nav">
        {pages.map((page) => (
          <button
            key={page.key}
            type="button"
            className={page.key === current ? 'active' : undefined}
            onClick={() => setCurrent(page.key)}
          >
            {page.label}
          </button>
        ))}
        {version && <span className="nav-version">v{version}</span>}
      </nav>
      {/* Keyed by page: leaving a page discards it with its state and timers. */}
      <main>
        <View key={current} navigate={setCurrent} />
      </main>
    </div>
  );
}
