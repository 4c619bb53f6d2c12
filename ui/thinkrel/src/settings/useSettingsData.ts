// What the Settings tab shows of the server, its health, the hub link and launch at login, and
// the fields that a reload refills. The reload's four steps run one after another; after the tab
// has gone an answer changes nothing and no further step is taken.
import { useCallback, useEffect, useState, type RefObject } from 'react';
import { isEnabled } from '@belmorix/bridge/autostart';
import { useField } from '@belmorix/kit';
import { invoke, type HubLinkInfo, type ServerInfo, type ThinkrelCommands } from '../commands.ts';
import { errorText } from '@belmorix/kit';

export type Health = ThinkrelCommands['get_health']['result'];

export function useSettingsData(alive: RefObject<boolean>) {
  const [server, setServer] = useState<ServerInfo | null>(null);
  const [health, setHealth] = useState<Health | null>(null);
  const [healthError, setHealthError] = useState<string | null>(null);
  const [link, setLink] = useState<HubLinkInfo | null>(null);
  // Whether the link has been asked for once: until then no one knows if the manual form is needed.
  const [linkRead, setLinkRead] = useState(false);
  const [launchAtLogin, setLaunchAtLogin] = useState<boolean | null>(null);
  // Shown as the reload fills them; what a person typed since they were last saved is kept.
  const port = useField('');
  const dir = useField('');
  const [hostText, setHostText] = useState('');

  const reload = useCallback(async () => {
    try {
      const info = await invoke('get_server_info');
      if (!alive.current) return;
      setServer(info);
      port.fill(String(info.port));
      dir.fill(info.server_dir);
    } catch (e) {
      console.error('[settings] get_server_info:', e);
    }
    if (!alive.current) return;
    try {
      const answer = await invoke('get_health');
      setHealth(answer);
      setHealthError(null);
    } catch (e) {
      setHealth(null);
      setHealthError(errorText(e));
    }
    if (!alive.current) return;
    try {
      const info = await invoke('get_pellmoor_config');
      setLink(info);
      if (info.configured && info.host) setHostText(info.host);
    } catch (e) {
      console.error('[settings] get_pellmoor_config:', e);
    }
    setLinkRead(true);
    if (!alive.current) return;
    try {
      setLaunchAtLogin(await isEnabled());
    } catch {
      setLaunchAtLogin(null);
    }
  }, [alive, port.fill, dir.fill]);

  useEffect(() => {
    void reload();
  }, [reload]);

  return {
    server,
    health,
    healthError,
    link,
    setLink,
    linkRead,
    launchAtLogin,
    setLaunchAtLogin,
    portText: port.value,
    setPortText: port.edit,
    dirText: dir.value,
    setDirText: dir.edit,
    // The port and directory texts as sent were stored: the reload that follows shows what the
    // server says, unless they were changed again meanwhile.
    configSaved: (sent: { portText: string; dirText: string }) => {
      port.saved(sent.portText);
      dir.saved(sent.dirText);
      void reload();
    },
    hostText,
    setHostText,
    reload,
  };
}

export type SettingsData = ReturnType<typeof useSettingsData>;
