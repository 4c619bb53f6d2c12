// The Pellmoor link: hook events forwarded to the events hub, entered here or found through the
// hub's own client configuration.
import { useState } from 'react';
import { certPathHint, useField, useHubConfigPath } from '@belmorix/kit';
import { invoke, type HubRecord } from './commands.ts';
import { TextField, TokenField, type LinkBlockProps } from './LinkBlock.tsx';
import { useLinkAction } from './useLinkAction.ts';
import type { Later } from './usePageLife.ts';

const unset: HubRecord = { host: null, cert_path: null, token_preview: null, configured: false, auto_detected: false };

export function usePellmoor(later: Later) {
  const [record, setRecord] = useState<HubRecord>(unset);
  // What a person types here since the last save is kept over a record loaded meanwhile.
  const host = useField('');
  const certPath = useField('');
  const token = useField('');
  const [changed, setChanged] = useState(false);
  const { saving, message, act } = useLinkAction(later);
  const [health, setHealth] = useState<boolean | null>(null);
  const hubConfigPath = useHubConfigPath(() => invoke('get_hub_config_path'));

  // An auto-detected hub is shown in the hint, not in the fields: they are for one entered here.
  const take = async (next: HubRecord, keepDetected: boolean) => {
    setRecord(next);
    const hidden = keepDetected && next.auto_detected;
    host.fill(hidden ? '' : (next.host ?? ''));
    certPath.fill(hidden ? '' : (next.cert_path ?? ''));
    if (next.configured) setHealth(await invoke('check_pellmoor_health'));
  };

  const load = async () => {
    try {
      await take(await invoke('get_pellmoor_config'), true);
    } catch (error) {
      console.error('Failed to load pellmoor config:', error);
    }
  };

  const edit = (set: (text: string) => void) => (text: string) => {
    set(text);
    setChanged(true);
  };

  const save = () => {
    const sent = { host: host.value, certPath: certPath.value, token: token.value };
    return act(
      () => invoke('save_pellmoor_config', { host: sent.host.trim(), certPath: sent.certPath.trim(), token: sent.token.trim() }),
      () => {
        // All told; a field changed while the save was under way is still to be saved. A stored
        // token leaves the field (its preview shows it); one typed meanwhile stays.
        const stored = [host.saved(sent.host), certPath.saved(sent.certPath), token.saved(sent.token)];
        if (stored[2]) token.settle('');
        setChanged(!stored.every(Boolean));
        setHealth(null);
      },
      'Saved. Sidecar is restarting.',
      async () => take(await invoke('get_pellmoor_config'), false),
    );
  };

  const clear = () =>
    act(
      () => invoke('clear_pellmoor_config'),
      () => {
        setRecord(unset);
        host.settle('');
        certPath.settle('');
        token.settle('');
        setChanged(false);
        setHealth(null);
      },
      'Cleared. Sidecar is restarting.',
    );

  const block: LinkBlockProps = {
    title: 'Pellmoor',
    linkSet: record.configured,
    health,
    hint: (
      <>
        Forward hook events to a Pellmoor event bus. Leave blank to disable.
        {record.auto_detected && (
          <span className="auto-detected"> Auto-detected from Pellmoor installation ({record.host}).</span>
        )}
      </>
    ),
    rows: [
      {
        label: 'Host',
        field: (
          <>
            <TextField placeholder="192.168.1.50" value={host.value} onText={edit(host.edit)} />
            <p className="hint" style={{ marginTop: 2 }}>
              Bare hostname or IP — no scheme, no port
            </p>
          </>
        ),
      },
      {
        label: 'Bearer Token',
        field: (
          <TokenField
            preview={record.configured && token.value === '' ? (record.token_preview ?? '•'.repeat(32)) : null}
            token={token.value}
            placeholder="Bearer token"
            onToken={edit(token.edit)}
            onChange={() => setChanged(true)}
          />
        ),
      },
      {
        label: 'Cert Path',
        field: (
          <>
            <TextField placeholder="~/.local/share/pellmoor/tls/pellmoor.crt" value={certPath.value} onText={edit(certPath.edit)} />
            <p id="pellmoor-cert-path-hint" className="hint" style={{ marginTop: 2 }}>
              {certPathHint(hubConfigPath)}
            </p>
          </>
        ),
      },
    ],
    saving,
    saveDisabled: saving || !changed || host.value.trim() === '' || (!record.configured && token.value.trim() === ''),
    clearShown: record.configured,
    message,
    onSave: () => void save(),
    onClear: () => void clear(),
  };
  return { load, block };
}
