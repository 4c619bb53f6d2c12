// The shell around the views: title bar with the tabs, the version and the update button, and
// below it the view of the active tab only.
import { useState } from 'react';
import { UpdateButton } from './UpdateButton.tsx';
import { tabLabel, tabs, type Tab } from './tabs.ts';
import { useVersion } from '@belmorix/kit';
import { ConnectionsView } from './views/ConnectionsView.tsx';
import { DrovelView } from './views/DrovelView.tsx';
import { MetricsView } from './views/MetricsView.tsx';
import { NetworkView } from './views/NetworkView.tsx';
import { SecurityView } from './views/SecurityView.tsx';
import { StatusView } from './views/StatusView.tsx';

const views: Record<Tab, () => React.JSX.Element> = {
  status: StatusView,
  network: NetworkView,
  connections: ConnectionsView,
  drovel: DrovelView,
  metrics: MetricsView,
  security: SecurityView,
};

export function App() {
  const [active, setActive] = useState<Tab>('status');
  const version = useVersion();
  const View = views[active];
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
        <View key={active} />
      </main>
    </div>
  );
}
