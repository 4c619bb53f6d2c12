import { useEffect, useState } from 'react';
import { invoke } from '../commands.ts';
import { toConsole } from '../console.ts';
import { Row, SectionTitle } from './parts.tsx';

export const services = [
  ['openai', 'OpenAI', 'Used for Whisper speech recognition and TTS'],
  ['groq', 'Groq', 'Fast Whisper transcription'],
  ['deepgram', 'Deepgram', 'Nova-2 real-time transcription'],
  ['elevenlabs', 'ElevenLabs', 'High-quality text-to-speech'],
  ['anthropic', 'Anthropic', 'Required for Voice Chat mode'],
] as const;

function KeyRow({ service, label, description, stored, onStored }: { service: string; label: string; description: string; stored: boolean; onStored: (stored: boolean) => void }) {
  const [editing, setEditing] = useState(false);
  const [typed, setTyped] = useState('');

  const save = () => {
    const key = typed.trim();
    if (key === '') return;
    invoke('set_api_key', { service, key }).then(() => {
      onStored(true);
      setEditing(false);
      setTyped('');
    }, toConsole);
  };

  const remove = () => invoke('delete_api_key', { service }).then(() => onStored(false), toConsole);

  return (
    <Row label={label} description={description}>
      {editing ? (
        <>
          <input
            type="password"
            aria-label={`${label} key`}
            className="key-field"
            placeholder="Paste API key..."
            autoFocus
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && save()}
          />
          <button type="button" className="btn btn-primary" onClick={save}>
            Save
          </button>
          <button
            type="button"
            className="btn btn-ghost"
            onClick={() => {
              setEditing(false);
              setTyped('');
            }}
          >
            Cancel
          </button>
        </>
      ) : (
        <>
          <span className={stored ? 'key-status set' : 'key-status unset'}>{stored ? '● Set' : '○ Not set'}</span>
          <button
            type="button"
            className="btn btn-ghost"
            onClick={() => {
              setTyped('');
              setEditing(true);
            }}
          >
            {stored ? 'Update' : 'Set Key'}
          </button>
          {stored && (
            <button type="button" className="btn btn-danger" onClick={remove}>
              Remove
            </button>
          )}
        </>
      )}
    </Row>
  );
}

export function ApiKeysTab() {
  const [stored, setStored] = useState<Record<string, boolean> | null>(null);

  useEffect(() => {
    let gone = false;
    (async () => {
      const answers: Record<string, boolean> = {};
      for (const [service] of services) answers[service] = await invoke('has_api_key', { service });
      return answers;
    })().then((answers) => gone || setStored(answers), toConsole);
    return () => {
      gone = true;
    };
  }, []);

  return (
    <div className="tab">
      <SectionTitle>API Keys</SectionTitle>
      <p className="tab-note">Keys are stored securely in your system keychain (macOS Keychain / Windows Credential Manager / libsecret on Linux).</p>
      {stored &&
        services.map(([service, label, description]) => (
          <KeyRow
            key={service}
            service={service}
            label={label}
            description={description}
            stored={stored[service] === true}
            onStored={(on) => setStored((s) => ({ ...s, [service]: on }))}
          />
        ))}
    </div>
  );
}
