// The Settings tab: the server's state and credentials, its configuration, and the hub link.
// Everything here lives while the tab is shown; it loads afresh each time it is.
import { useCallback } from 'react';
import { ConfigPanel } from './ConfigPanel.tsx';
import { PellmoorPanel } from './PellmoorPanel.tsx';
import { ServerPanel } from './ServerPanel.tsx';
import { useSettingsData } from './useSettingsData.ts';
import { useTabLife } from './useTabLife.ts';

export function SettingsView() {
  const { alive, later } = useTabLife();
  const data = useSettingsData(alive);
  const { reload } = data;
  const reloadLater = useCallback((ms: number) => later(() => void reload(), ms), [later, reload]);
  return (
    <div className="settings-layout">
      <ServerPanel server={data.server} health={data.health} healthError={data.healthError} reloadLater={reloadLater} />
      <ConfigPanel
        portText={data.portText}
        setPortText={data.setPortText}
        dirText={data.dirText}
        setDirText={data.setDirText}
        launchAtLogin={data.launchAtLogin}
        setLaunchAtLogin={data.setLaunchAtLogin}
        saved={data.configSaved}
      />
      <PellmoorPanel
        link={data.link}
        setLink={data.setLink}
        linkRead={data.linkRead}
        hostText={data.hostText}
        setHostText={data.setHostText}
        reload={reload}
        later={later}
      />
    </div>
  );
}
