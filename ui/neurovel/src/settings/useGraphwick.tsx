// The Graphwick link: OTLP traces to an event-graph service. A null field counts as empty text.
import { useState } from 'react';
import { useField } from '@belmorix/kit';
import { invoke } from './commands.ts';
import { TextField, TokenField, type LinkBlockProps } from './LinkBlock.tsx';
import { useLinkAction } from './useLinkAction.ts';
import type { Later } from './usePageLife.ts';

export function useGraphwick(later: Later) {
  // What a person types here since the last save is kept over a record loaded meanwhile.
  const host = useField('');
  const certPath = useField('');
  const [preview, setPreview] = useState<string | null>(null);
  const token = useField('');
  const [changed, setChanged] = useState(false);
  const { saving, message, act } = useLinkAction(later);
  const [health, setHealth] = useState<boolean | null>(null);

  const load = async () => {
    try {
      const config = await invoke('get_graphwick_config');
      host.fill(config.host ?? '');
      certPath.fill(config.cert_path ?? '');
      setPreview(config.token_preview || null);
      if ((config.host ?? '') !== '') setHealth(await invoke('check_graphwick_health'));
    } catch (error) {
      console.error('Failed to load graphwick config:', error);
    }
  };

  const edit = (set: (text: string) => void) => (text: string) => {
    set(text);
    setChanged(true);
  };

  const save = () => {
    const sent = { host: host.value, certPath: certPath.value, token: token.value };
    return act(
      () => invoke('save_graphwick_config', { host: sent.host.trim(), certPath: sent.certPath.trim(), token: sent.token.trim() }),
      () => {
        // All told; a field changed while the save was under way is still to be saved. A stored
        // token leaves the field (its preview shows it); one typed meanwhile stays.
        const stored = [host.saved(sent.host), certPath.saved(sent.certPath), token.saved(sent.token)];
        if (stored[2]) token.settle('');
        setChanged(!stored.every(Boolean));
        setHealth(null);
      },
      'Saved. Sidecar is restarting.',
      async () => setHealth(await invoke('check_graphwick_health')),
    );
  };

  const clear = () =>
    act(
      () => invoke('clear_graphwick_config'),
      () => {
        host.settle('');
        certPath.settle('');
        setPreview(null);
        setChanged(false);
        setHealth(null);
      },
      'Cleared. Sidecar is restarting.',
    );

  const block: LinkBlockProps = {
    title: 'Graphwick Telemetry',
    linkSet: host.value !== '',
    health,
    hint: 'Connect to an Graphwick instance for OTLP traces. Leave blank to disable.',
    rows: [
      {
        label: 'Host URL',
        field: <TextField placeholder="https://192.168.1.50:4318" value={host.value} onText={edit(host.edit)} />,
      },
      {
        label: 'Cert Path',
        field: <TextField placeholder="/path/to/graphwick-server.crt" value={certPath.value} onText={edit(certPath.edit)} />,
      },
      {
        label: 'Bearer Token',
        field: (
          <TokenField
            preview={preview && token.value === '' ? preview : null}
            token={token.value}
            placeholder="Bearer token for Graphwick"
            onToken={edit(token.edit)}
            onChange={() => setChanged(true)}
          />
        ),
      },
    ],
    saving,
    saveDisabled: saving || !changed,
    clearShown: host.value !== '' || certPath.value !== '',
    message,
    onSave: () => void save(),
    onClear: () => void clear(),
  };
  return { load, block };
}
