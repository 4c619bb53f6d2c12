// Where the memory server fetches its embedding model from.
import { useState } from 'react';
import { errorText } from '@belmorix/kit';
import { publicModelHost } from '../modelHost.ts';
import { invoke } from './commands.ts';
import { Hint } from './Message.tsx';
import type { Later } from './usePageLife.ts';

const exampleMirror = 'https://hf-mirror.com';

export function ModelHost({ text, setText, later }: { text: string; setText: (text: string) => void; later: Later }) {
  const [changed, setChanged] = useState(false);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);

  const save = async () => {
    setSaving(true);
    setMessage(null);
    try {
      await invoke('save_hf_endpoint', { endpoint: text.trim() });
      setChanged(false);
      setMessage('Saved. Sidecar is restarting.');
      later(() => setMessage(null), 3000);
    } catch (error) {
      setMessage(`Error: ${errorText(error)}`);
    }
    setSaving(false);
  };

  return (
    <div className="setting stacked model-host" style={{ gap: 6 }}>
      <label>HuggingFace Mirror URL</label>
      <div className="model-host-line">
        <input
          className="port-input"
          aria-label="HuggingFace Mirror URL"
          placeholder={publicModelHost}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setChanged(true);
          }}
        />
        {changed && (
          <button className="apply-btn" style={{ marginTop: 0 }} disabled={saving} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save & Restart'}
          </button>
        )}
      </div>
      <Hint text={`For users in China or behind firewalls — e.g. ${exampleMirror}`} style={{ marginTop: 2 }} />
      <Hint text={message} style={{ marginTop: 4 }} />
    </div>
  );
}
