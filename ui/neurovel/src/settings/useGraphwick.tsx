// The Graphwick link: OTLP traces to an event-graph service. A null field counts as empty text.
import { useState } from 'react';
import { invoke } from './commands.ts';
import { TextField, TokenField, type LinkBlockProps } from './LinkBlock.tsx';
import { useLinkAction } from './useLinkAction.ts';
import type { Later } from './usePageLife.ts';

interface Form {
  host: string;
  certPath: string;
  preview: string | null;
}
const emptyForm: Form = { host: '', certPath: '', preview: null };

export function useGraphwick(later: Later) {
  const [form, setForm] = useState<Form>(emptyForm);
  const [token, setToken] = useState('');
  const [changed, setChanged] = useState(false);
  const { saving, message, act } = useLinkAction(later);
  const [health, setHealth] = useState<boolean | null>(null);

  const load = async () => {
    try {
      const config = await invoke('get_graphwick_config');
      const host = config.host ?? '';
      // A host or path typed before the stored ones arrive is kept.
      setForm((typed) => ({
        host: typed.host || host,
        certPath: typed.certPath || (config.cert_path ?? ''),
        preview: config.token_preview || null,
      }));
      if (host !== '') setHealth(await invoke('check_graphwick_health'));
    } catch (error) {
      console.error('Failed to load graphwick config:', error);
    }
  };

  const edit = (part: Partial<Form>) => {
    setForm((old) => ({ ...old, ...part }));
    setChanged(true);
  };

  const save = () =>
    act(
      () => invoke('save_graphwick_config', { host: form.host.trim(), certPath: form.certPath.trim(), token: token.trim() }),
      () => {
        setToken('');
        setChanged(false);
        setHealth(null);
      },
      'Saved. Sidecar is restarting.',
      async () => setHealth(await invoke('check_graphwick_health')),
    );

  const clear = () =>
    act(
      () => invoke('clear_graphwick_config'),
      () => {
        setForm(emptyForm);
        setChanged(false);
        setHealth(null);
      },
      'Cleared. Sidecar is restarting.',
    );

  const block: LinkBlockProps = {
    title: 'Graphwick Telemetry',
    linkSet: form.host !== '',
    health,
    hint: 'Connect to an Graphwick instance for OTLP traces. Leave blank to disable.',
    rows: [
      {
        label: 'Host URL',
        field: <TextField placeholder="https://192.168.1.50:4318" value={form.host} onText={(text) => edit({ host: text })} />,
      },
      {
        label: 'Cert Path',
        field: <TextField placeholder="/path/to/graphwick-server.crt" value={form.certPath} onText={(text) => edit({ certPath: text })} />,
      },
      {
        label: 'Bearer Token',
        field: (
          <TokenField
            preview={form.preview && token === '' ? form.preview : null}
            token={token}
            placeholder="Bearer token for Graphwick"
            onToken={(text) => {
              setToken(text);
              setChanged(true);
            }}
            onChange={() => setChanged(true)}
          />
        ),
      },
    ],
    saving,
    saveDisabled: saving || !changed,
    clearShown: form.host !== '' || form.certPath !== '',
    message,
    onSave: () => void save(),
    onClear: () => void clear(),
  };
  return { load, block };
}
