// Port and data directory: a change shows the restart notice and "Apply & Restart".
import { useState } from 'react';
import { invoke } from './commands.ts';
import type { Later } from './usePageLife.ts';

export interface Config {
  port: number;
  data_dir: string;
}

// The port as its leading digits give it, or null.
export const leadingNumber = (text: string) => {
  const digits = /^\s*\d+/.exec(text);
  return digits ? Number.parseInt(digits[0], 10) : null;
};

interface Props {
  config: Config;
  setConfig: (config: Config) => void;
  refreshInfo: () => Promise<void>;
  later: Later;
}

export function ServerBlock({ config, setConfig, refreshInfo, later }: Props) {
  const [portText, setPortText] = useState(String(config.port));
  const [dirText, setDirText] = useState(config.data_dir);
  const [saving, setSaving] = useState(false);
  const typedPort = leadingNumber(portText);
  const portChanged = typedPort !== null && typedPort !== config.port;
  const dirChanged = dirText !== config.data_dir;
  const changed = portChanged || dirChanged;

  const apply = async () => {
    if (typedPort === null || typedPort < 1024 || typedPort > 65535) return;
    setSaving(true);
    try {
      await invoke('save_config', dirChanged ? { port: typedPort, dataDir: dirText } : { port: typedPort });
      setConfig({ port: typedPort, data_dir: dirText });
      later(refreshInfo, 2000);
    } catch (error) {
      console.error('Failed to save config:', error);
    }
    setSaving(false);
  };

  return (
    <>
      <div className="setting">
        <label>Port</label>
        <div className="port-edit">
          <input
            className="port-input"
            type="number"
            min={1024}
            max={65535}
            aria-label="Port"
            value={portText}
            onChange={(e) => setPortText(e.target.value)}
          />
        </div>
      </div>
      {changed && <div className="restart-notice">⚠ Changes require a server restart.</div>}
      <div className="setting">
        <label>Data Directory</label>
        <div className="dir-picker">
          <input className="port-input" aria-label="Data Directory" value={dirText} onChange={(e) => setDirText(e.target.value)} />
        </div>
      </div>
      {changed && (
        <button className="apply-btn apply-server" disabled={saving} onClick={() => void apply()}>
          {saving ? 'Restarting…' : 'Apply & Restart'}
        </button>
      )}
    </>
  );
}
