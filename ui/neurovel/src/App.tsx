// The main window's frame: the navigation bar with the version, and below it the current page only.
import { useState } from 'react';
import { useVersion } from '@belmorix/kit';
import { pages, type PageKey } from './pages.tsx';

export function App() {
  const [current, setCurrent] = useState<PageKey>('status');
  const version = useVersion();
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
