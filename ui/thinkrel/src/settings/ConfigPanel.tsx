// The "Configuration" panel: port and server directory saved with a restart, launch at login and
// updates.
import { useState } from 'react';
import { disable, enable } from '@belmorix/bridge/autostart';
import { relaunch } from '@belmorix/bridge/process';
import { updaterBusy, updaterLabel, useUpdater, type UpdaterWords } from '@belmorix/kit';
import { invoke } from '../commands.ts';
import { errorText } from '@belmorix/kit';
import { portRangeText, readPort } from './format.ts';
import { Notice } from './Notice.tsx';

const updateWords: UpdaterWords = {
  idle: 'Check for Updates',
  checking: 'Checking…',
  downloading: (version) => `Downloading ${version}…`,
  'up-to-date': 'Up to date',
  error: 'Error — retry',
};

interface Props {
  portText: string;
  setPortText: (text: string) => void;
  dirText: string;
  setDirText: (text: string) => void;
  launchAtLogin: boolean | null;
  setLaunchAtLogin: (enabled: boolean) => void;
  // The texts as they were when the save began.
  saved: (sent: { portText: string; dirText: string }) => void;
}

export function ConfigPanel(props: Props) {
  const { portText, dirText, launchAtLogin } = props;
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const updater = useUpdater(relaunch);

  const save = async () => {
    setSaving(true);
    setNotice(null);
    const sent = { portText, dirText };
    const port = readPort(portText);
    if (port === null) {
      setNotice(portRangeText);
    } else {
      try {
        await invoke('save_config', { port, serverDir: dirText });
        setNotice('Saved — server is restarting.');
        props.saved(sent);
      } catch (e) {
        setNotice(`Error: ${errorText(e)}`);
      }
    }
    setSaving(false);
  };

  const switchLaunchAtLogin = async () => {
    try {
      await (launchAtLogin ? disable() : enable());
      props.setLaunchAtLogin(!launchAtLogin);
    } catch (e) {
      setNotice(`Error: ${errorText(e)}`);
    }
  };

  return (
    <section className="settings-panel">
      <h3 className="panel-title">Configuration</h3>
      <label className="settings-field">
        <span className="field-label">Port</span>
        <input
          className="input port-input"
          value={portText}
          onChange={(e) => props.setPortText(e.target.value)}
        />
      </label>
      <label className="settings-field">
        <span className="field-label">Server Directory</span>
        <input
          className="input"
          value={dirText}
          placeholder="~/Source/Thinkrel"
          onChange={(e) => props.setDirText(e.target.value)}
        />
      </label>
      <div className="settings-actions">
        <button type="button" className="btn primary" disabled={saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save & Restart'}
        </button>
      </div>
      <Notice text={notice} tone={notice?.startsWith('Error') ? 'error' : 'success'} />
      {launchAtLogin !== null && (
        <div className="setting-row">
          <span className="setting-label">Launch at Login</span>
          <button
            type="button"
            className={launchAtLogin ? 'btn sm' : 'btn sm primary'}
            onClick={() => void switchLaunchAtLogin()}
          >
            {launchAtLogin ? 'Enabled — Click to Disable' : 'Enable'}
          </button>
        </div>
      )}
      <div className="setting-row">
        <span className="setting-label">Updates</span>
        <button
          type="button"
          className="btn sm"
          disabled={updaterBusy(updater.state)}
          onClick={() => void updater.run()}
        >
          {updaterLabel(updater.state, updateWords)}
        </button>
      </div>
    </section>
  );
}
