// The window's interface state: one store per page, shared by every view and tab of the window.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { Settings } from './commands.ts';

export type TabId = 'general' | 'hotkey' | 'claude' | 'apikeys' | 'models' | 'history' | 'about';

export interface RecordingState {
  isRecording: boolean;
  isProcessing: boolean;
  isSpeaking: boolean;
}

export interface UiState {
  settings: Settings | null;
  recordingState: RecordingState;
  audioLevel: number;
  lastTranscription: string;
  claudeOutput: string;
  error: string | null;
  currentTab: string;
  // Counts the times currentTab was set, so naming the same tab again still switches to it.
  tabRequests: number;
  downloadProgress: Record<string, number>;
}

export const initialState = (): UiState => ({
  settings: null,
  recordingState: { isRecording: false, isProcessing: false, isSpeaking: false },
  audioLevel: 0,
  lastTranscription: '',
  claudeOutput: '',
  error: null,
  currentTab: 'general',
  tabRequests: 0,
  downloadProgress: {},
});

export class Store {
  private state = initialState();
  private readonly subscribers = new Set<() => void>();

  get = () => this.state;

  subscribe = (subscriber: () => void) => {
    this.subscribers.add(subscriber);
    return () => this.subscribers.delete(subscriber);
  };

  update(change: (state: UiState) => Partial<UiState>) {
    this.state = { ...this.state, ...change(this.state) };
    for (const subscriber of [...this.subscribers]) subscriber();
  }

  setSettings = (settings: Settings) => this.update(() => ({ settings }));
  mergeRecording = (flags: Partial<RecordingState>) =>
    this.update((s) => ({ recordingState: { ...s.recordingState, ...flags } }));
  setAudioLevel = (audioLevel: number) => this.update(() => ({ audioLevel }));
  setLastTranscription = (lastTranscription: string) => this.update(() => ({ lastTranscription }));
  setError = (error: string | null) => this.update(() => ({ error }));
  setCurrentTab = (currentTab: string) => this.update((s) => ({ currentTab, tabRequests: s.tabRequests + 1 }));
  appendClaudeOutput = (text: string) => this.update((s) => ({ claudeOutput: s.claudeOutput + text }));
  clearClaudeOutput = () => this.update(() => ({ claudeOutput: '' }));
  setDownloadProgress = (model: string, percent: number) =>
    this.update((s) => ({ downloadProgress: { ...s.downloadProgress, [model]: percent } }));
}

export const StoreContext = createContext<Store | null>(null);

export function useStore(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error('useStore outside a StoreContext');
  return store;
}

export function useUi<T>(select: (state: UiState) => T): T {
  const store = useStore();
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
