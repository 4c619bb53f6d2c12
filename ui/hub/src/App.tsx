// The shell around the views: title bar with the tabs, the version and the update button, and
// below it the view of the active tab only.
import { useState } from 'react';
import { UpdateButton } from './UpdateButton.tsx';
import { tabLabel, tabs, type Tab } from './tabs.ts';
import { useVersion } from './useVersion.ts';
import { EmptyView } from './views/EmptyView.tsx';
import { StatusView } from './views/StatusView.tsx';

function View({ tab }: { tab: Tab }) {
  return tab === 'status' ? <StatusView /> : <EmptyView tab={tab} />;
}

export function App() {
  const [active, setActive] = useState<Tab>('status');
  const version = useVersion();
  return (
    <div className="shell">
      <header className="titlebar">
        <span className="product">Pellmoor</span>
        <nav className="titlebar-right">
          <div role="tablist" className="tabs">
            {tabs.map((tab) => (
              <button
                key={tab}
                type="button"
                role="tab"
                aria-selected={tab === active}
                className={tab === active ? 'tab active' : 'tab'}
                onClick={() => setActive(tab)}
              >
                {tabLabel(tab)}
              </button>
            ))}
          </div>
          {version && <span className="version">v{version}</span>}
          <UpdateButton />
        </nav>
      </header>
      {/* Keyed by tab: leaving a tab discards its view, state and timers with it. */}
      <main className="page" role="tabpanel">
        <View key={active} tab={active} />
      </main>
    </div>
  );
}
