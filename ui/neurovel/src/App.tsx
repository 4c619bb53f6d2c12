// The main window's frame: the first-run wizard until it has ended once, then the navigation bar
// with the version and, below it, the current page only.
import { useState } from 'react';
import { useVersion } from '@belmorix/kit';
import { pages, type PageKey } from './pages.tsx';
import { Wizard } from './setup/Wizard.tsx';

// Kept in the web view's storage, so the wizard comes once per user; only "true" counts as done.
const setupDone = 'neurovel_setup_done';

export function App() {
  const [current, setCurrent] = useState<PageKey>('status');
  const version = useVersion();
  const [wizard, setWizard] = useState(() => localStorage.getItem(setupDone) !== 'true');
  if (wizard) {
    const end = () => {
      localStorage.setItem(setupDone, 'true');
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
