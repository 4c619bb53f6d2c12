import { invoke } from '../commands.ts';
import { toConsole } from '../console.ts';
import { useAnswer } from '../useAnswer.ts';
import { wordsPerMinute } from '../format.ts';
import { useUi } from '../store.ts';
import { Choice, Row, SectionTitle, SwitchRow, useChangeSettings } from './parts.tsx';

const ttsProviders: [string, string][] = [
  ['system', 'System'],
  ['elevenlabs', 'ElevenLabs'],
];

export function ClaudeTab() {
  const settings = useUi((s) => s.settings);
  const change = useChangeSettings();
  const voices = useAnswer<string[]>(() => invoke('get_tts_voices'), []);

  if (!settings) return null;
  return (
    <div className="tab">
      <SectionTitle>Claude Code</SectionTitle>
      <Row label="Working Directory" description="Where `claude` runs by default">
        <input
          type="text"
          aria-label="Working Directory"
          className="text-field"
          placeholder="~/projects"
          value={settings.claudeWorkingDirectory}
          onChange={(e) => change({ claudeWorkingDirectory: e.target.value })}
        />
      </Row>
      <Row label="Voice Chat History" description="Conversation context for Voice Chat mode">
        <button type="button" className="btn btn-danger" onClick={() => invoke('clear_voice_chat_history').catch(toConsole)}>
          Clear History
        </button>
      </Row>
      <SectionTitle>Text-to-Speech</SectionTitle>
      <SwitchRow label="Enable TTS" on={settings.ttsEnabled} onChange={(ttsEnabled) => change({ ttsEnabled })} />
      {settings.ttsEnabled && (
        <Row label="TTS Provider" description="System: macOS say / Linux espeak-ng / Windows SAPI">
          <Choice label="TTS Provider" value={settings.ttsProvider} options={ttsProviders} onChange={(ttsProvider) => change({ ttsProvider })} />
        </Row>
      )}
      {settings.ttsEnabled && settings.ttsProvider === 'system' && (
        <>
          <Row label="Voice">
            <Choice
              label="Voice"
              value={settings.ttsVoice}
              options={[['', 'Default'], ...voices.map((v): [string, string] => [v, v])]}
              onChange={(ttsVoice) => change({ ttsVoice })}
            />
          </Row>
          <Row label="Speed" description={wordsPerMinute(settings.ttsRate)}>
            <input
              type="range"
              aria-label="Speed"
              min={0}
              max={1}
              step={0.05}
              value={settings.ttsRate}
              onChange={(e) => change({ ttsRate: Number(e.target.value) })}
            />
          </Row>
        </>
      )}
    </div>
  );
}
