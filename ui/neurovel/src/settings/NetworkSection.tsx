// The server's bearer token and client configuration, and the rotation of both.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import { invoke, type ServerInfo } from './commands.ts';
import { Hint } from './Message.tsx';
import type { Later } from './usePageLife.ts';

interface Props {
  info: ServerInfo | null;
  refreshInfo: () => Promise<void>;
  later: Later;
}

export function NetworkSection({ info, refreshInfo, later }: Props) {
  const [confirming, setConfirming] = useState(false);
  const [rotating, setRotating] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const reveal = async () => {
    if (!info?.client_config_path) return;
    try {
      await invoke('plugin:shell|open', { path: info.client_config_path });
    } catch (error) {
      console.error('Failed to reveal client config:', error);
    }
  };

  const rotate = async () => {
    setRotating(true);
    setMessage(null);
    try {
      await invoke('rotate_credentials');
      setConfirming(false);
      setMessage('Credentials rotated. Sidecar is restarting.');
      // The message goes with the fresh token's preview; a failed fetch leaves both.
      later(() => refreshInfo().then(() => setMessage(null), () => {}), 2500);
    } catch (error) {
      setMessage(`Error: ${errorText(error)}`);
    }
    setRotating(false);
  };

  return (
    <>
      <h3 className="section-header">Network &amp; Security</h3>
      {info && (
        <>
          <div className="setting">
            <label>Bearer Token</label>
            <span className="value mono">{info.token_preview}</span>
          </div>
          <div className="setting">
            <label>Client Config</label>
            <div className="reveal-line">
              <span className="value mono client-config">…/tls/client_config.json</span>
              <button className="btn small-reveal" onClick={() => void reveal()}>
                Reveal
              </button>
            </div>
          </div>
          <div className="rotate-block">
            {confirming ? (
              <div className="restart-notice confirm">
                New cert + token will be generated. Any connected client Macs will need to reconnect.
                <div className="confirm-line">
                  <button className="apply-btn" disabled={rotating} onClick={() => void rotate()}>
                    {rotating ? 'Rotating…' : 'Confirm Rotate'}
                  </button>
                  <button className="btn small-cancel" disabled={rotating} onClick={() => setConfirming(false)}>
                    Cancel
                  </button>
                </div>
              </div>
            ) : (
              <button
                className="btn flush"
                onClick={() => {
                  setConfirming(true);
                  setMessage(null);
                }}
              >
                Rotate Credentials
              </button>
            )}
            <Hint text={message} style={{ marginTop: 8 }} />
          </div>
        </>
      )}
    </>
  );
}
