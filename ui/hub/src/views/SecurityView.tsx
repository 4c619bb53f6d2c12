// The Security view: the hub's certificate and tokens, and their regeneration. The audit token is
// never shown.
import { useEffect, useState } from 'react';
import { Button, MessageLine, type Message } from '@belmorix/kit';
import { invoke, type HubInfo } from '../commands.ts';
import { outcome } from '../ui/outcome.ts';
import { Note, Panel, Row } from '../ui/Rows.tsx';

export function SecurityView() {
  const [info, setInfo] = useState<HubInfo | null>(null);
  const [rotating, setRotating] = useState(false);
  const [certMessage, setCertMessage] = useState<Message | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [credMessage, setCredMessage] = useState<Message | null>(null);

  useEffect(() => {
    invoke('get_hub_info').then(setInfo, () => {});
  }, []);

  const inData = (path: string) => (info ? `${info.data_dir}${path}` : '…');

  const rotateCert = async () => {
    setRotating(true);
    setCertMessage(null);
    setCertMessage(await outcome(() => invoke('rotate_tls_cert')));
    setRotating(false);
  };

  const rotateCredentials = async () => {
    setCredMessage(null);
    const result = await outcome(() => invoke('rotate_credentials'));
    setCredMessage(result);
    if (result.ok) setConfirming(false);
  };

  return (
    <div className="view" data-testid="view-security">
      <Panel caption="TLS Certificate">
        <Row label="Type">Self-signed ECDSA P-256</Row>
        <Row label="Validity">1975-01-01 to 4096-01-01</Row>
        <Row label="Cert path">
          <span className="mono">{inData('/tls/server.crt')}</span>
        </Row>
      </Panel>
      <Panel caption="Events API Token (port 4001)">
        <Row label="Token">
          <span className="mono accent" data-testid="token-preview">
            {info ? info.bearer_token_preview : '…'}
          </span>
        </Row>
        <Row label="Config">
          <span className="mono">{inData('/tls/client_config.json')}</span>
        </Row>
      </Panel>
      <Panel caption="Audit Token (port 4002)">
        <Row label="Token">
          <span className="muted">withheld — filesystem only</span>
        </Row>
        <Row label="Config">
          <span className="mono">{inData('/tls/audit_client_config.json')}</span>
        </Row>
      </Panel>
      <Panel caption="TLS Cert Rotation">
        <Note>
          Regenerates the TLS cert and updates client_config.json. Bearer tokens are preserved — connected apps
          only need to re-read client_config.json. Pellmoor must restart to serve the new certificate, and every
          client that pins it must re-import its configuration.
        </Note>
        <Button variant="primary" disabled={rotating} onClick={rotateCert}>
          {rotating ? 'Rotating…' : 'Rotate TLS Cert'}
        </Button>
        <MessageLine message={certMessage} />
      </Panel>
      <Panel caption="Credential Rotation">
        <Note>Regenerates both the TLS cert AND bearer tokens. All connected apps must reconnect.</Note>
        {confirming ? (
          <div className="confirm">
            <p className="warning" role="alert">
              This invalidates all tokens. Restart required: Pellmoor serves the new certificate only after it
              restarts. Every client must then re-import its configuration, and the audit trail written under the old
              token can no longer be read.
            </p>
            <Button variant="danger" onClick={rotateCredentials}>
              Confirm
            </Button>
            <Button variant="ghost" onClick={() => setConfirming(false)}>
              Cancel
            </Button>
          </div>
        ) : (
          <Button variant="danger" onClick={() => setConfirming(true)}>
            Rotate Credentials…
          </Button>
        )}
        <MessageLine message={credMessage} />
      </Panel>
    </div>
  );
}
