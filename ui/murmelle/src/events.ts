// The back end's events and what each does to the window's store. Both views register them while
// shown; only the settings view follows "navigate-to".
import { listen } from '@belmorix/bridge';
import { useEffect } from 'react';
import { useStore, type Store } from './store.ts';

type Effect = (store: Store, payload: unknown) => void;

const text = (payload: unknown) => (typeof payload === 'string' ? payload : String(payload ?? ''));

export const eventEffects: Record<string, Effect> = {
  'recording-started': (s) => {
    s.mergeRecording({ isRecording: true, isProcessing: false });
    s.setError(null);
    s.clearClaudeOutput();
  },
  'recording-stopped': (s) => s.mergeRecording({ isRecording: false }),
  'processing-started': (s) => s.mergeRecording({ isProcessing: true }),
  'processing-stopped': (s) => s.mergeRecording({ isProcessing: false }),
  'audio-level': (s, p) => s.setAudioLevel(typeof p === 'number' ? p : 0),
  'transcription-complete': (s, p) => s.setLastTranscription(text(p)),
  'transcription-error': (s, p) => s.setError(text(p)),
  'claude-output-chunk': (s, p) => s.appendClaudeOutput(`${text(p)}\n`),
  'claude-output-complete': (s) => s.mergeRecording({ isProcessing: false }),
  'voice-chat-chunk': (s, p) => s.appendClaudeOutput(text(p)),
  'voice-chat-complete': (s) => s.mergeRecording({ isProcessing: false }),
  'model-download-progress': (s, p) => {
    const { model, percent } = (p ?? {}) as { model?: unknown; percent?: unknown };
    if (typeof model === 'string' && typeof percent === 'number') s.setDownloadProgress(model, percent);
  },
  'tts-started': (s) => s.mergeRecording({ isSpeaking: true }),
  'tts-stopped': (s) => s.mergeRecording({ isSpeaking: false }),
};

const navigation: Record<string, Effect> = {
  'navigate-to': (s, p) => s.setCurrentTab(text(p)),
};

export function useBackendEvents({ navigate }: { navigate: boolean }) {
  const store = useStore();
  useEffect(() => {
    const effects = navigate ? { ...eventEffects, ...navigation } : eventEffects;
    let gone = false;
    const unlistens: (() => void)[] = [];
    for (const [event, effect] of Object.entries(effects)) {
      listen(event, ({ payload }) => effect(store, payload)).then(
        (unlisten) => (gone ? unlisten() : unlistens.push(unlisten)),
        (reason) => console.error(reason),
      );
    }
    return () => {
      gone = true;
      unlistens.splice(0).forEach((unlisten) => unlisten());
    };
  }, [store, navigate]);
}
