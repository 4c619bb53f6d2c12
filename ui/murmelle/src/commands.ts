// The commands both windows call, with the records they exchange.
import { createInvoke } from '@belmorix/bridge';

export interface Settings {
  speechProvider: string;
  whisperModel: string;
  language: string;
  dictationMode: string;
  hotkeyMode: string;
  hotkeyKey: string;
  hotkeyModifiers: number;
  hotkeyIsMouseButton: boolean;
  hotkeyMouseButton: number;
  hotkeyHoldThresholdMs: number;
  autoEnterAfterDictation: boolean;
  smartFormattingEnabled: boolean;
  showOverlay: boolean;
  overlayX: number;
  overlayY: number;
  playSounds: boolean;
  ttsEnabled: boolean;
  ttsProvider: string;
  ttsVoice: string;
  ttsRate: number;
  claudeWorkingDirectory: string;
  claudeAutoSend: boolean;
  personalDictionary: [string, string][];
  hallucinationFilterWords: string[];
  hasCompletedOnboarding: boolean;
}

export interface SpeechProviderInfo {
  id: string;
  name: string;
  availableOffline: boolean;
  needsApiKey: boolean;
}

export interface ModelInfo {
  name: string;
  displayName: string;
  sizeMb: number;
  downloaded: boolean;
  path: string;
}

export interface HistoryEntry {
  id: number;
  text: string;
  timestamp: number;
  mode: string;
}

export interface PermissionsStatus {
  microphone: boolean;
  accessibility: boolean;
  injectionSupported?: boolean;
}

export interface MurmelleCommands {
  get_settings: { result: Settings };
  update_settings: { args: { settings: Settings }; result: null };
  get_speech_providers: { result: SpeechProviderInfo[] };
  get_tts_voices: { result: string[] };
  clear_voice_chat_history: { result: null };
  has_api_key: { args: { service: string }; result: boolean };
  set_api_key: { args: { service: string; key: string }; result: null };
  delete_api_key: { args: { service: string }; result: null };
  list_whisper_models: { result: ModelInfo[] };
  download_whisper_model: { args: { modelName: string }; result: null };
  delete_whisper_model: { args: { modelName: string }; result: null };
  select_whisper_model: { args: { modelName: string }; result: null };
  get_transcription_history: { args: { limit: number }; result: HistoryEntry[] };
  search_history: { args: { query: string }; result: HistoryEntry[] };
  clear_transcription_history: { result: null };
  get_app_version: { result: string };
  get_platform: { result: string };
  get_permissions_status: { result: PermissionsStatus };
  open_accessibility_settings: { result: null };
}

export const invoke = createInvoke<MurmelleCommands>();
