import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SettingsView } from '../src/SettingsView.tsx';
import { initialState, Store, type UiState } from '../src/store.ts';
import { emit, listening, resetBridge } from './bridge-double.ts';
import { elapse, shown } from './helpers.tsx';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

beforeEach(() => {
  vi.useFakeTimers();
  resetBridge({});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// From a store in which every field already holds something, so that an event that touches more
// or less than its fields shows.
const busy = (): UiState => ({
  ...initialState(),
  recordingState: { isRecording: true, isProcessing: true, isSpeaking: true },
  audioLevel: 0.3,
  lastTranscription: 'earlier',
  claudeOutput: 'old\n',
  error: 'boom',
  downloadProgress: { 'base.en': 40 },
});

it.each<{ event: string; payload?: unknown; change: Partial<UiState> }>([
  {
    event: 'recording-started',
    change: { recordingState: { isRecording: true, isProcessing: false, isSpeaking: true }, error: null, claudeOutput: '' },
  },
  { event: 'recording-stopped', change: { recordingState: { isRecording: false, isProcessing: true, isSpeaking: true } } },
  { event: 'processing-stopped', change: { recordingState: { isRecording: true, isProcessing: false, isSpeaking: true } } },
  { event: 'claude-output-complete', change: { recordingState: { isRecording: true, isProcessing: false, isSpeaking: true } } },
  { event: 'voice-chat-complete', payload: 'the whole reply', change: { recordingState: { isRecording: true, isProcessing: false, isSpeaking: true } } },
  { event: 'tts-stopped', change: { recordingState: { isRecording: true, isProcessing: true, isSpeaking: false } } },
  { event: 'audio-level', payload: 0.75, change: { audioLevel: 0.75 } },
  { event: 'transcription-complete', payload: 'new text', change: { lastTranscription: 'new text' } },
  { event: 'transcription-error', payload: 'No audio recorded', change: { error: 'No audio recorded' } },
  { event: 'claude-output-chunk', payload: 'line', change: { claudeOutput: 'old\nline\n' } },
  { event: 'voice-chat-chunk', payload: 'Hel', change: { claudeOutput: 'old\nHel' } },
  { event: 'model-download-progress', payload: { model: 'small', percent: 12.5, downloaded: 1, total: 8 }, change: { downloadProgress: { 'base.en': 40, small: 12.5 } } },
  { event: 'navigate-to', payload: 'history', change: { currentTab: 'history', tabRequests: 1 } },
])('$event changes only its fields', async ({ event, payload, change }) => {
  const store = new Store();
  store.update(busy);
  await shown(<SettingsView />, store);
  emit(event, payload ?? null);
  await elapse();
  expect(store.get()).toEqual({ ...busy(), ...change });
});

it('the settings view listens to all fifteen rows of events and lets go of them when it goes', async () => {
  const { unmount } = await shown(<SettingsView />);
  expect(listening().sort()).toEqual(
    [
      'recording-started', 'recording-stopped', 'processing-started', 'processing-stopped', 'audio-level',
      'transcription-complete', 'transcription-error', 'claude-output-chunk', 'claude-output-complete',
      'voice-chat-chunk', 'voice-chat-complete', 'model-download-progress', 'tts-started', 'tts-stopped', 'navigate-to',
    ].sort(),
  );
  unmount();
  expect(listening()).toEqual([]);
});
