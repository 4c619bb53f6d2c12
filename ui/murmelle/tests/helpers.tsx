// Rendering a view with a store of its own, the record the back end answers by default, and the
// clock moved on under fake timers.
import { act, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { vi } from 'vitest';
import type { Settings } from '../src/commands.ts';
import { Store, StoreContext } from '../src/store.ts';

export const defaults: Settings = {
  speechProvider: 'whisper-local',
  whisperModel: 'base.en',
  language: 'en',
  dictationMode: 'inject',
  hotkeyMode: 'hold',
  hotkeyKey: 'RightAlt',
  hotkeyModifiers: 0,
  hotkeyIsMouseButton: false,
  hotkeyMouseButton: 0,
  hotkeyHoldThresholdMs: 200,
  autoEnterAfterDictation: false,
  smartFormattingEnabled: true,
  showOverlay: true,
  overlayX: 20,
  overlayY: 60,
  playSounds: true,
  ttsEnabled: false,
  ttsProvider: 'system',
  ttsVoice: '',
  ttsRate: 0.5,
  claudeWorkingDirectory: '',
  claudeAutoSend: false,
  personalDictionary: [],
  hallucinationFilterWords: ['um', 'uh'],
  hasCompletedOnboarding: false,
};

export const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

export async function shown(view: ReactNode, store = new Store()) {
  const rendered = render(<StoreContext.Provider value={store}>{view}</StoreContext.Provider>);
  await elapse();
  return { store, ...rendered };
}

export const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
export const control = (label: string) => screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement;
