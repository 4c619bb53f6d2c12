import { invoke, type SpeechProviderInfo } from '../commands.ts';
import { useAnswer } from '../useAnswer.ts';
import { useUi } from '../store.ts';
import { Choice, Row, SectionTitle, SwitchRow, useChangeSettings } from './parts.tsx';

const languages: [string, string][] = [
  ['en', 'English'],
  ['auto', 'Auto-detect'],
  ['es', 'Spanish'],
  ['fr', 'French'],
  ['de', 'German'],
  ['ja', 'Japanese'],
  ['zh', 'Chinese'],
];

const modes: [string, string][] = [
  ['inject', 'Universal Dictation'],
  ['claude', 'Claude Code'],
  ['voiceChat', 'Voice Chat'],
];

const modeDescriptions: Record<string, string> = {
  inject: 'Type transcription into the focused app',
  claude: 'Send to Claude Code CLI',
  voiceChat: 'Voice conversation with Claude',
};

const switches = [
  ['Auto-press Enter', 'Press Enter after injecting text', 'autoEnterAfterDictation'],
  ['Smart Formatting', 'Capitalize sentences, normalize spoken punctuation', 'smartFormattingEnabled'],
  ['Show Overlay', 'Floating recording indicator', 'showOverlay'],
  ['Play Sounds', 'Audio feedback beeps on start/stop', 'playSounds'],
] as const;

export function GeneralTab() {
  const settings = useUi((s) => s.settings);
  const change = useChangeSettings();
  const providers = useAnswer<SpeechProviderInfo[]>(() => invoke('get_speech_providers'), []);

  if (!settings) return <div className="loading">Loading...</div>;
  const chosen = providers.find((p) => p.id === settings.speechProvider);
  return (
    <div className="tab">
      <SectionTitle>Speech Recognition</SectionTitle>
      <Row
        label="Provider"
        description={
          chosen && (chosen.availableOffline || chosen.needsApiKey) ? (
            <>
              {chosen.availableOffline && <span className="badge badge-offline">Offline</span>}
              {chosen.needsApiKey && <span className="badge badge-key"> Requires API Key</span>}
            </>
          ) : undefined
        }
      >
        <Choice
          label="Provider"
          value={settings.speechProvider}
          options={providers.map((p) => [p.id, p.name])}
          onChange={(speechProvider) => change({ speechProvider })}
        />
      </Row>
      {settings.speechProvider === 'whisper-local' && (
        <Row label="Language" description='Use "auto" for multilingual models'>
          <Choice label="Language" value={settings.language} options={languages} onChange={(language) => change({ language })} />
        </Row>
      )}
      <SectionTitle>Dictation Mode</SectionTitle>
      <Row label="Mode" description={modeDescriptions[settings.dictationMode]}>
        <Choice label="Mode" value={settings.dictationMode} options={modes} onChange={(dictationMode) => change({ dictationMode })} />
      </Row>
      <SectionTitle>Behavior</SectionTitle>
      {switches.map(([label, description, key]) => (
        <SwitchRow key={key} label={label} description={description} on={settings[key]} onChange={(on) => change({ [key]: on })} />
      ))}
    </div>
  );
}
