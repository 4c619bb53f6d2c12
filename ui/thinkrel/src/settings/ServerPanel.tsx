// The "Server" panel: the server's health and credentials, restart and rotation.
import { useState } from 'react';
import { invoke, type ServerInfo } from '../commands.ts';
import { ask } from './ask.ts';
import { errorText } from '@belmorix/kit';
import { Notice } from './Notice.tsx';
import type { Health } from './useSettingsData.ts';

export const rotateQuestion =
  'Rotate credentials? This generates a new TLS cert and Bearer token. The server will restart.';
// The server takes a moment to come back; the reload waits for it.
export const reloadAfterRestartMs = 2500;

interface Props {
  server: ServerInfo | null;
  health: Health | null;
  healthError: string | null;
  reloadLater: (ms: number) => void;
}

function statusText(health: Health | null, healthError: string | null) {
  if (health) return `Running — ${health.documents ?? '?'} documents`;
  return healthError ?? 'Checking…';
}

function InfoRow({ label, value, muted = false }: { label: string; value: string | null | undefined; muted?: boolean }) {
  return (
    <div className="setting-row">
      <span className="setting-label">{label}</span>
      <span className={`setting-value${muted ? ' muted' : ''}`} title={value ?? undefined}>
        {value || '—'}
      </span>
    </div>
  );
}

export function ServerPanel({ server, health, healthError, reloadLater }: Props) {
  const [restarting, setRestarting] = useState(false);
  const [rotating, setRotating] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);

  // Both end in a restart of the server, whose health is read again once it is back.
  const run = async (command: 'restart_server' | 'rotate_credentials', setBusy: (busy: boolean) => void, done: string) => {
    setBusy(true);
    setNotice(null);
    try {
      await invoke(command);
      setNotice(done);
      reloadLater(reloadAfterRestartMs);
    } catch (e) {
      setNotice(`Error: ${errorText(e)}`);
    }
    setBusy(false);
  };
  const restart = () => run('restart_server', setRestarting, 'Server is restarting…');
  const rotate = async () => {
    if (await ask(rotateQuestion)) await run('rotate_credentials', setRotating, 'Credentials rotated — server is restarting.');
  };

  return (
    <section className="settings-panel">
      <h3 className="panel-title">Server</h3>
      <div className="server-status">
        <span className={`dot ${health ? 'green' : 'red'}`} />
        <span className="server-status-text">{statusText(health, healthError)}</span>
      </div>
      <InfoRow label="Token" value={server?.token_preview} />
      <InfoRow label="Cert" value={server?.tls_cert_path} muted />
      <InfoRow label="Config" value={server?.client_config_path} muted />
      <div className="settings-actions">
        <button type="button" className="btn sm" disabled={restarting} onClick={() => void restart()}>
          {restarting ? 'Restarting…' : 'Restart Server'}
        </button>
        <button type="button" className="btn sm danger" disabled={rotating} onClick={() => void rotate()}>
          {rotating ? 'Rotating…' : 'Rotate Credentials'}
        </button>
      </div>
      <Notice text={notice} tone={notice?.startsWith('Error') ? 'error' : 'info'} />
    </section>
  );
}
