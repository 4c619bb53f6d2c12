import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Settings } from '../src/commands.ts';
import { SettingsView } from '../src/SettingsView.tsx';
import { answer, callsOf, emit, fail, pending, resetBridge, type Answer } from './bridge-double.ts';
import { button, control, defaults, elapse, shown } from './helpers.tsx';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

const providers = [
  { id: 'whisper-local', name: 'Whisper (Local)', availableOffline: true, needsApiKey: false },
  { id: 'openai', name: 'OpenAI Whisper', availableOffline: false, needsApiKey: true },
];

const base: Record<string, Answer> = {
  get_settings: answer(defaults),
  update_settings: answer(null),
  get_speech_providers: answer(providers),
  get_tts_voices: answer(['Alex', 'Samantha']),
  clear_voice_chat_history: answer(null),
  get_transcription_history: answer([]),
  get_app_version: answer('1.0.0'),
  get_platform: answer('linux'),
  get_permissions_status: answer({ microphone: true, accessibility: true, injectionSupported: true }),
};

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  resetBridge(base);
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  consoleError.mockRestore();
});

const tab = async (label: string) => {
  fireEvent.click(button(label));
  await elapse();
};
const activeTab = () => document.querySelector('.tab-button.active')!.textContent;
const sent = () => callsOf('update_settings').map((args) => args!.settings as Settings);
const rowOf = (label: string) => screen.getByText(label, { selector: '.row-name' }).closest('.row')!;
const description = (label: string) => rowOf(label).querySelector('.row-description')?.textContent;

it('lists the seven tabs in order with General active, and shows Loading... until the record arrives', async () => {
  const settings = pending<unknown>();
  resetBridge({ ...base, get_settings: () => settings.promise });
  await shown(<SettingsView />);
  expect([...document.querySelectorAll('.tab-button')].map((b) => b.textContent)).toEqual([
    'General', 'Hotkey', 'Claude', 'API Keys', 'Models', 'History', 'About',
  ]);
  expect(activeTab()).toBe('General');
  expect(document.querySelector('.settings-body')!.textContent).toBe('Loading...');
  for (const label of ['Hotkey', 'Claude']) {
    await tab(label);
    expect(document.querySelector('.settings-body')!.textContent).toBe('');
  }
  settings.resolve(defaults);
  await elapse();
  expect(screen.getByText('Text-to-Speech')).toBeTruthy();
  expect(callsOf('get_settings')).toHaveLength(1);
});

it('switches to the History tab on every navigate-to, also when it was named before', async () => {
  await shown(<SettingsView />);
  emit('navigate-to', 'history');
  await elapse();
  expect(activeTab()).toBe('History');
  await tab('Hotkey');
  emit('navigate-to', 'history');
  await elapse();
  expect(activeTab()).toBe('History');
  expect(callsOf('get_transcription_history')).toEqual([{ limit: 100 }, { limit: 100 }]);
});

it('sends the whole record on each change, and keeps the change shown when it is refused', async () => {
  resetBridge({ ...base, update_settings: fail('invalid args `settings` for command `update_settings`: boom') });
  await shown(<SettingsView />);
  fireEvent.click(screen.getByRole('switch', { name: 'Play Sounds' }));
  fireEvent.change(control('Mode'), { target: { value: 'claude' } });
  await elapse();
  expect(sent()).toEqual([
    { ...defaults, playSounds: false },
    { ...defaults, playSounds: false, dictationMode: 'claude' },
  ]);
  expect(screen.getByRole('switch', { name: 'Play Sounds' }).getAttribute('aria-checked')).toBe('false');
  expect(description('Mode')).toBe('Send to Claude Code CLI');
  expect(consoleError).toHaveBeenCalledWith('invalid args `settings` for command `update_settings`: boom');
  expect(document.querySelector('.settings-body')!.textContent).not.toContain('boom');
});

it('sends the records one at a time, in the order they were made, a refused one not holding back the next', async () => {
  const writes: ReturnType<typeof pending<null>>[] = [];
  resetBridge({
    ...base,
    update_settings: () => {
      writes.push(pending<null>());
      return writes[writes.length - 1].promise;
    },
  });
  await shown(<SettingsView />);
  await tab('Claude');
  for (const typed of ['/', '/t', '/tm']) fireEvent.change(control('Working Directory'), { target: { value: typed } });
  await elapse();
  const directories = () => sent().map((s) => s.claudeWorkingDirectory);
  expect(directories()).toEqual(['/']);
  expect(control('Working Directory').value).toBe('/tm');
  writes[0].reject('busy');
  await elapse();
  expect(directories()).toEqual(['/', '/t']);
  writes[1].resolve(null);
  await elapse();
  expect(directories()).toEqual(['/', '/t', '/tm']);
  writes[2].resolve(null);
  await elapse();
  fireEvent.change(control('Working Directory'), { target: { value: '/tmp' } });
  expect(directories()).toEqual(['/', '/t', '/tm', '/tmp']);
  expect(consoleError).toHaveBeenCalledWith('busy');
});

it('shows the chosen provider badges and the Language row only for the local provider', async () => {
  await shown(<SettingsView />);
  expect(description('Provider')).toBe('Offline');
  expect([...control('Language').options].map((o) => [o.value, o.text])).toEqual([
    ['en', 'English'], ['auto', 'Auto-detect'], ['es', 'Spanish'], ['fr', 'French'], ['de', 'German'], ['ja', 'Japanese'], ['zh', 'Chinese'],
  ]);
  fireEvent.change(control('Provider'), { target: { value: 'openai' } });
  await elapse();
  expect(description('Provider')).toBe(' Requires API Key');
  expect(screen.queryByLabelText('Language')).toBeNull();
  expect(sent()).toEqual([{ ...defaults, speechProvider: 'openai' }]);
});

it.each([
  { typed: '450', stored: 450 },
  { typed: 'abc', stored: 200 },
  { typed: '0', stored: 200 },
  { typed: '1500', stored: 1500 },
])('a Hold Threshold of $typed stores $stored', async ({ typed, stored }) => {
  resetBridge({ ...base, get_settings: answer({ ...defaults, hotkeyMode: 'smart', hotkeyHoldThresholdMs: 300 }) });
  await shown(<SettingsView />);
  await tab('Hotkey');
  expect(description('Mode')).toBe('Tap = toggle, hold = push-to-talk');
  expect(control('Hold Threshold').value).toBe('300');
  fireEvent.change(control('Hold Threshold'), { target: { value: typed } });
  expect(sent().map((s) => s.hotkeyHoldThresholdMs)).toEqual([stored]);
});

it('hides Hold Threshold outside smart mode and shows the mouse button or Not set on the key cap', async () => {
  resetBridge({ ...base, get_settings: answer({ ...defaults, hotkeyIsMouseButton: true, hotkeyMouseButton: 3 }) });
  await shown(<SettingsView />);
  await tab('Hotkey');
  expect(screen.queryByLabelText('Hold Threshold')).toBeNull();
  expect(document.querySelector('.key-cap')!.textContent).toBe('Mouse Button 3');
  cleanup();
  resetBridge({ ...base, get_settings: answer({ ...defaults, hotkeyKey: '' }) });
  await shown(<SettingsView />);
  await tab('Hotkey');
  expect(document.querySelector('.key-cap')!.textContent).toBe('Not set');
});

it.each([
  { key: 'Escape', code: 'Escape' },
  { key: 'AltGraph', code: 'AltRight' },
  { key: 'd', code: 'KeyD' },
])('capture stores the physical code $code of the key $key, not passed on', async ({ key, code }) => {
  resetBridge({ ...base, get_settings: answer({ ...defaults, hotkeyIsMouseButton: true, hotkeyMouseButton: 3 }) });
  await shown(<SettingsView />);
  await tab('Hotkey');
  const outside = vi.fn();
  document.addEventListener('keydown', outside);
  fireEvent.click(button('Change'));
  const capture = button('Press a key...');
  expect(document.activeElement).toBe(capture);
  fireEvent.keyDown(capture, { key, code });
  document.removeEventListener('keydown', outside);
  expect(outside).not.toHaveBeenCalled();
  expect(sent()).toEqual([{ ...defaults, hotkeyKey: code, hotkeyIsMouseButton: false, hotkeyMouseButton: 3 }]);
  expect(document.querySelector('.key-cap')!.textContent).toBe(code);
  expect(button('Change')).toBeTruthy();
});

it('sends one record per character of the working directory', async () => {
  await shown(<SettingsView />);
  await tab('Claude');
  for (const text of ['~', '~/', '~/p']) fireEvent.change(control('Working Directory'), { target: { value: text } });
  await elapse();
  expect(sent()).toEqual(['~', '~/', '~/p'].map((dir) => ({ ...defaults, claudeWorkingDirectory: dir })));
});

it('shows the speech rows only while TTS is on with the system provider, with the voices and the rate in WPM', async () => {
  await shown(<SettingsView />);
  await tab('Claude');
  expect(screen.queryByLabelText('TTS Provider')).toBeNull();
  fireEvent.click(screen.getByRole('switch', { name: 'Enable TTS' }));
  await elapse();
  expect([...control('Voice').options].map((o) => [o.value, o.text])).toEqual([['', 'Default'], ['Alex', 'Alex'], ['Samantha', 'Samantha']]);
  expect(description('Speed')).toBe('275 WPM');
  fireEvent.change(control('Speed'), { target: { value: '0.85' } });
  expect(description('Speed')).toBe('398 WPM');
  fireEvent.change(control('TTS Provider'), { target: { value: 'elevenlabs' } });
  expect(screen.queryByLabelText('Voice')).toBeNull();
  expect(screen.queryByLabelText('Speed')).toBeNull();
  await elapse();
  expect(sent().at(-1)).toEqual({ ...defaults, ttsEnabled: true, ttsRate: 0.85, ttsProvider: 'elevenlabs' });
});

it('clears the voice chat history at once, a failure reaching only the console', async () => {
  resetBridge({ ...base, clear_voice_chat_history: fail('busy') });
  await shown(<SettingsView />);
  await tab('Claude');
  fireEvent.click(button('Clear History'));
  await elapse();
  expect(callsOf('clear_voice_chat_history')).toHaveLength(1);
  expect(consoleError).toHaveBeenCalledWith('busy');
});
