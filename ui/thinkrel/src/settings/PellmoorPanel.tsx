// The hub link: the modem, its actions, and the manual link form while no link is configured.
import { useState } from 'react';
import { certPathHint, useHubConfigPath } from '@belmorix/kit';
import { invoke } from '../commands.ts';
import { ask } from './ask.ts';
import { errorText } from '@belmorix/kit';
import { ModemEnclosure } from './ModemEnclosure.tsx';
import { Notice } from './Notice.tsx';
import { useHubPolling } from './useHubPolling.ts';
import type { SettingsData } from './useSettingsData.ts';

export const testNoticeMs = 3000;

type Props = Pick<SettingsData, 'link' | 'setLink' | 'linkRead' | 'hostText' | 'setHostText' | 'reload'> & {
  later: (run: () => void, ms: number) => void;
};

export function PellmoorPanel({ link, setLink, linkRead, hostText, setHostText, reload, later }: Props) {
  const configured = link?.configured === true;
  const hub = useHubPolling(configured);
  const hubConfigPath = useHubConfigPath(() => invoke('get_hub_config_path'));
  const [certPath, setCertPath] = useState('');
  const [token, setToken] = useState('');
  const [notice, setNotice] = useState<string | null>(null);
  const [linkSaving, setLinkSaving] = useState(false);
  const [reimporting, setReimporting] = useState(false);

  const reimport = async () => {
    setReimporting(true);
    setNotice(null);
    try {
      const answer = await invoke('reimport_pellmoor_config');
      setNotice(`Re-imported — ${answer.host ?? ''} · server restarting.`);
      void reload();
    } catch (e) {
      setNotice(`Re-import failed: ${errorText(e)}`);
    }
    setReimporting(false);
  };

  const testConnection = async () => {
    hub.setLink('off');
    try {
      const healthy = (await invoke('check_pellmoor_health')) === true;
      hub.setLink(healthy ? 'on' : 'warn');
      const text = healthy ? 'Connection OK.' : 'Cannot reach Pellmoor.';
      setNotice(text);
      // Only this notice goes; one shown since stays.
      later(() => setNotice((shown) => (shown === text ? null : shown)), testNoticeMs);
    } catch (e) {
      setNotice(`Error: ${errorText(e)}`);
    }
  };

  const disconnect = async () => {
    if (!(await ask('Disconnect Pellmoor?'))) return;
    try {
      await invoke('clear_pellmoor_config');
    } catch (e) {
      setNotice(`Error: ${errorText(e)}`);
      return;
    }
    setNotice('Cleared — server is restarting.');
    setLink(null);
    hub.setLink('off');
    hub.setEvents([]);
    void reload();
  };

  const connect = async () => {
    setLinkSaving(true);
    setNotice(null);
    if (hostText.trim() === '') {
      setNotice('Error: Host is required');
    } else {
      try {
        await invoke('save_pellmoor_config', { host: hostText.trim(), certPath: certPath.trim(), token: token.trim() });
        setNotice('Saved — server is restarting.');
        void reload();
      } catch (e) {
        setNotice(`Error: ${errorText(e)}`);
      }
    }
    setLinkSaving(false);
  };

  const failed = notice !== null && (notice.startsWith('Re-import failed') || notice.startsWith('Error'));
  return (
    <section className="settings-panel pellmoor-panel">
      <ModemEnclosure link={link} linkLamp={hub.link} tx={hub.tx} rx={hub.rx} events={hub.events} now={Date.now()} />
      {configured ? (
        <div className="settings-actions">
          <button type="button" className="btn sm" disabled={reimporting} onClick={() => void reimport()}>
            {reimporting ? 'Re-importing…' : 'Re-import client_config.json'}
          </button>
          <button type="button" className="btn sm" onClick={() => void testConnection()}>
            Test Connection
          </button>
          {!link.auto_detected && (
            <button type="button" className="btn sm danger" onClick={() => void disconnect()}>
              Disconnect
            </button>
          )}
        </div>
      ) : (
        <p className="pellmoor-hint">
          Pellmoor will be auto-detected from <code>{hubConfigPath}</code>, or configure manually below.
        </p>
      )}
      <Notice text={notice} tone={failed ? 'error' : 'info'} />
      {/* Offered once the stored link is known to be missing: a form typed into while a configured
          link is still on its way would go when it came. */}
      {linkRead && !configured && (
        <div className="pellmoor-form">
          <div className="pellmoor-fields">
            <label className="settings-field">
              <span className="field-label">Host (bare IP or hostname)</span>
              <input className="input" value={hostText} placeholder="192.168.1.20" onChange={(e) => setHostText(e.target.value)} />
            </label>
            <div className="cert-path-field">
              <label className="settings-field">
                <span className="field-label">Cert Path (optional)</span>
                <input
                  className="input"
                  value={certPath}
                  placeholder="/path/to/pellmoor.crt"
                  aria-describedby="cert-path-hint"
                  onChange={(e) => setCertPath(e.target.value)}
                />
              </label>
              <span id="cert-path-hint" className="field-hint">
                {certPathHint(hubConfigPath)}
              </span>
            </div>
            <label className="settings-field">
              <span className="field-label">Bearer Token</span>
              <input
                className="input"
                type="password"
                value={token}
                placeholder="token"
                onChange={(e) => setToken(e.target.value)}
              />
            </label>
          </div>
          <button type="button" className="btn primary" disabled={linkSaving} onClick={() => void connect()}>
            {linkSaving ? 'Saving…' : 'Connect Pellmoor'}
          </button>
        </div>
      )}
    </section>
  );
}
