// The settings window: a sidebar of tabs and the active tab beside it. Only the active tab is
// mounted, so a data tab fetches again each time it is shown.
import { useEffect, useState } from 'react';
import { invoke } from './commands.ts';
import { toConsole } from './console.ts';
import { useBackendEvents } from './events.ts';
import { useStore, useUi, type TabId } from './store.ts';
import { AboutTab } from './tabs/AboutTab.tsx';
import { ApiKeysTab } from './tabs/ApiKeysTab.tsx';
import { ClaudeTab } from './tabs/ClaudeTab.tsx';
import { GeneralTab } from './tabs/GeneralTab.tsx';
import { HistoryTab } from './tabs/HistoryTab.tsx';
import { HotkeyTab } from './tabs/HotkeyTab.tsx';
import { ModelsTab } from './tabs/ModelsTab.tsx';

export const tabs: { id: TabId; label: string; Tab: () => React.JSX.Element | null }[] = [
  { id: 'general', label: 'General', Tab: GeneralTab },
  { id: 'hotkey', label: 'Hotkey', Tab: HotkeyTab },
  { id: 'claude', label: 'Claude', Tab: ClaudeTab },
  { id: 'apikeys', label: 'API Keys', Tab: ApiKeysTab },
  { id: 'models', label: 'Models', Tab: ModelsTab },
  { id: 'history', label: 'History', Tab: HistoryTab },
  { id: 'about', label: 'About', Tab: AboutTab },
];

export function SettingsView() {
  useBackendEvents({ navigate: true });
  const store = useStore();
  const requested = useUi((s) => s.currentTab);
  const requests = useUi((s) => s.tabRequests);
  const [active, setActive] = useState<string>('general');

  useEffect(() => {
    let gone = false;
    invoke('get_settings').then((settings) => gone || store.setSettings(settings), toConsole);
    return () => {
      gone = true;
    };
  }, [store]);

  useEffect(() => {
    if (requests > 0) setActive(requested);
  }, [requested, requests]);

  const Tab = tabs.find((tab) => tab.id === active)?.Tab;
  return (
    <div className="settings">
      <nav className="sidebar">
        <div className="sidebar-title">
          <span>🎤</span> <span>Murmelle</span>
        </div>
        {tabs.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            className={`tab-button${id === active ? ' active' : ''}`}
            aria-pressed={id === active}
            onClick={() => setActive(id)}
          >
            {label}
          </button>
        ))}
      </nav>
      <main className="settings-body">{Tab && <Tab />}</main>
    </div>
  );
}
