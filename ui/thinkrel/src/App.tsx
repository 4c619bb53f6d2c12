// The tab bar and, below it, the view of the current tab only.
import { useState } from 'react';
import { ImportView } from './import/ImportView.tsx';
import { LibraryView } from './library/LibraryView.tsx';
import { SettingsView } from './settings/SettingsView.tsx';
import { useVersion } from '@belmorix/kit';

const tabs = [
  { id: 'library', label: 'Library', View: LibraryView },
  { id: 'import', label: 'Import', View: ImportView },
  { id: 'settings', label: 'Settings', View: SettingsView },
] as const;
type Tab = (typeof tabs)[number]['id'];

export function App() {
  const [current, setCurrent] = useState<Tab>('library');
  const version = useVersion();
  const { View } = tabs.find((tab) => tab.id === current)!;
  return (
    <div className="app">
      <nav className="nav">
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            className={tab.id === current ? 'nav-tab active' : 'nav-tab'}
            onClick={() => setCurrent(tab.id)}
          >
            {tab.label}
          </button>
        ))}
        {version && <span className="nav-version">v{version}</span>}
      </nav>
      {/* Keyed by tab: leaving a tab discards its view with its state and timers. */}
      <main className="view">
        <View key={current} />
      </main>
    </div>
  );
}
