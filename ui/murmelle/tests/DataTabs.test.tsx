import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ModelInfo } from '../src/commands.ts';
import { SettingsView } from '../src/SettingsView.tsx';
import { answer, calls, callsOf, emit, fail, pending, resetBridge, type Answer } from './bridge-double.ts';
import { button, defaults, elapse, shown } from './helpers.tsx';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

const base: Record<string, Answer> = {
  get_settings: answer(defaults),
  update_settings: answer(null),
  get_speech_providers: answer([]),
};

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  consoleError.mockRestore();
});

async function open(label: string, answers: Record<string, Answer>) {
  resetBridge({ ...base, ...answers });
  const view = await shown(<SettingsView />);
  fireEvent.click(button(label));
  await elapse();
  return view;
}

const body = () => document.querySelector('.settings-body')!;
const rowOf = (label: string) => screen.getByText(label, { selector: '.row-name' }).closest('.row') as HTMLElement;
const inRow = (label: string, name: string) => [...rowOf(label).querySelectorAll('button')].find((b) => b.textContent === name);
const controls = (label: string) => [...rowOf(label).querySelectorAll('.row-control > *')].map((e) => e.textContent);

describe('API Keys', () => {
  it('asks for the five services one after another and shows the rows once all have answered', async () => {
    const answers = new Map<string, ReturnType<typeof pending<boolean>>>();
    await open('API Keys', {
      has_api_key: (args) => {
        const p = pending<boolean>();
        answers.set(String(args!.service), p);
        return p.promise;
      },
    });
    for (const [service, stored] of [['openai', true], ['groq', false], ['deepgram', false], ['elevenlabs', false]] as const) {
      expect([...answers.keys()].at(-1)).toBe(service);
      answers.get(service)!.resolve(stored);
      await elapse();
      expect(document.querySelectorAll('.row')).toHaveLength(0);
    }
    answers.get('anthropic')!.resolve(true);
    await elapse();
    expect([...document.querySelectorAll('.row-name')].map((e) => e.textContent)).toEqual(['OpenAI', 'Groq', 'Deepgram', 'ElevenLabs', 'Anthropic']);
    expect(controls('OpenAI')).toEqual(['● Set', 'Update', 'Remove']);
    expect(controls('Groq')).toEqual(['○ Not set', 'Set Key']);
    expect(rowOf('Anthropic').querySelector('.row-description')!.textContent).toBe('Required for Voice Chat mode');
  });

  it('saves the trimmed key, refuses white space, and stays open with its text on a failure', async () => {
    let refuse = true;
    await open('API Keys', {
      has_api_key: answer(false),
      set_api_key: () => (refuse ? Promise.reject('Failed to store key: no keyring') : Promise.resolve(null)),
    });
    fireEvent.click(inRow('Groq', 'Set Key')!);
    const field = screen.getByPlaceholderText('Paste API key...') as HTMLInputElement;
    expect(field.type).toBe('password');
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await elapse();
    expect(callsOf('set_api_key')).toEqual([]);
    fireEvent.change(field, { target: { value: '  gsk_abc  ' } });
    fireEvent.click(inRow('Groq', 'Save')!);
    await elapse();
    expect(consoleError).toHaveBeenCalledWith('Failed to store key: no keyring');
    expect((screen.getByPlaceholderText('Paste API key...') as HTMLInputElement).value).toBe('  gsk_abc  ');
    refuse = false;
    fireEvent.keyDown(field, { key: 'Enter' });
    await elapse();
    expect(callsOf('set_api_key')).toEqual([{ service: 'groq', key: 'gsk_abc' }, { service: 'groq', key: 'gsk_abc' }]);
    expect(controls('Groq')).toEqual(['● Set', 'Update', 'Remove']);
    expect(body().textContent).not.toContain('gsk_abc');
  });

  it('starts every edit empty after Cancel, and removes a key at once', async () => {
    await open('API Keys', { has_api_key: answer(true), delete_api_key: answer(null) });
    fireEvent.click(inRow('OpenAI', 'Update')!);
    fireEvent.change(screen.getByPlaceholderText('Paste API key...'), { target: { value: 'sk-half' } });
    fireEvent.click(inRow('OpenAI', 'Cancel')!);
    fireEvent.click(inRow('OpenAI', 'Update')!);
    expect((screen.getByPlaceholderText('Paste API key...') as HTMLInputElement).value).toBe('');
    fireEvent.click(inRow('OpenAI', 'Cancel')!);
    fireEvent.click(inRow('Deepgram', 'Remove')!);
    await elapse();
    expect(callsOf('delete_api_key')).toEqual([{ service: 'deepgram' }]);
    expect(controls('Deepgram')).toEqual(['○ Not set', 'Set Key']);
  });

  it('keeps the rows hidden when a check fails', async () => {
    await open('API Keys', { has_api_key: (args) => (args!.service === 'deepgram' ? Promise.reject('keyring locked') : Promise.resolve(false)) });
    expect(document.querySelectorAll('.row')).toHaveLength(0);
    expect(consoleError).toHaveBeenCalledWith('keyring locked');
  });
});

describe('Models', () => {
  const model = (name: string, sizeMb: number, downloaded: boolean): ModelInfo => ({
    name,
    displayName: `Whisper ${name}`,
    sizeMb,
    downloaded,
    path: downloaded ? `/home/ann/.local/share/murmelle/models/ggml-${name}.bin` : '',
  });
  const models = [model('tiny.en', 75, true), model('base.en', 142, true), model('medium', 1457, false), model('large', 1000, false)];

  const row = (name: string) => document.querySelector(`[data-model="${name}"]`) as HTMLElement;
  const described = () => [...document.querySelectorAll('.model')].map((m) => [m.querySelector('.row-name')!.textContent, m.querySelector('.row-description')!.textContent]);
  const buttons = (name: string) => [...row(name).querySelectorAll('button')].map((b) => b.textContent);

  it('lists the sizes and states, the active model framed without a Use button', async () => {
    await open('Models', { list_whisper_models: answer(models) });
    expect(described()).toEqual([
      ['Whisper tiny.en', '75 MB · Downloaded'],
      ['Whisper base.enActive', '142 MB · Downloaded'],
      ['Whisper medium', '1.4 GB'],
      ['Whisper large', '1.0 GB'],
    ]);
    expect([...document.querySelectorAll('.model.active')]).toEqual([row('base.en')]);
    expect(buttons('tiny.en')).toEqual(['Use', 'Delete']);
    expect(buttons('base.en')).toEqual(['Delete']);
    expect(buttons('medium')).toEqual(['Download']);
  });

  it('shows its own download with the progress, then lists again', async () => {
    const download = pending<null>();
    await open('Models', { list_whisper_models: answer(models), download_whisper_model: () => download.promise });
    emit('model-download-progress', { model: 'medium', percent: 30 });
    await elapse();
    expect(document.querySelector('.progress')).toBeNull();
    fireEvent.click(row('medium').querySelector('button')!);
    await elapse();
    expect(callsOf('download_whisper_model')).toEqual([{ modelName: 'medium' }]);
    const downloading = row('medium').querySelector('button')!;
    expect([downloading.textContent, downloading.disabled]).toEqual(['Downloading...', true]);
    expect(row('medium').querySelector('.progress-text')!.textContent).toBe('30%');
    emit('model-download-progress', { model: 'medium', percent: 57.6 });
    await elapse();
    expect(row('medium').querySelector('.progress-text')!.textContent).toBe('58%');
    expect((row('medium').querySelector('.progress-fill') as HTMLElement).style.width).toBe('57.6%');
    expect(row('large').querySelector('button')!.textContent).toBe('Download');
    download.resolve(null);
    await elapse();
    expect(callsOf('list_whisper_models')).toHaveLength(2);
    expect(document.querySelector('.progress')).toBeNull();
  });

  it('clears the mark of a failed download without listing again', async () => {
    await open('Models', { list_whisper_models: answer(models), download_whisper_model: fail('HTTP 404') });
    fireEvent.click(row('large').querySelector('button')!);
    await elapse();
    expect(consoleError).toHaveBeenCalledWith('HTTP 404');
    expect(row('large').querySelector('button')!.textContent).toBe('Download');
    expect(callsOf('list_whisper_models')).toHaveLength(1);
  });

  it('uses a model so that a later change elsewhere still sends it', async () => {
    await open('Models', { list_whisper_models: answer(models), select_whisper_model: answer(null) });
    fireEvent.click(row('tiny.en').querySelector('button')!);
    await elapse();
    expect(callsOf('select_whisper_model')).toEqual([{ modelName: 'tiny.en' }]);
    expect([...document.querySelectorAll('.model.active')]).toEqual([row('tiny.en')]);
    fireEvent.click(button('General'));
    await elapse();
    fireEvent.click(screen.getByRole('switch', { name: 'Play Sounds' }));
    expect(callsOf('update_settings')).toEqual([{ settings: { ...defaults, whisperModel: 'tiny.en', playSounds: false } }]);
  });

  it('deletes the active model and marks it Active again after the reload, now to download', async () => {
    let listed = models;
    await open('Models', {
      list_whisper_models: () => Promise.resolve(listed),
      delete_whisper_model: () => {
        listed = models.map((m) => (m.name === 'base.en' ? { ...m, downloaded: false, path: '' } : m));
        return Promise.resolve(null);
      },
    });
    fireEvent.click(row('base.en').querySelector('button')!);
    await elapse();
    expect(callsOf('delete_whisper_model')).toEqual([{ modelName: 'base.en' }]);
    expect(row('base.en').className).toBe('model active');
    expect(buttons('base.en')).toEqual(['Download']);
  });
});

describe('History', () => {
  const entries = [
    { id: 2, text: 'second thought', timestamp: Date.UTC(2026, 11, 17, 9, 30), mode: 'claude' },
    { id: 1, text: 'first thought', timestamp: Date.UTC(2026, 11, 16, 8, 5), mode: 'inject' },
  ];

  it('lists the newest hundred, searches the text as typed, and shows the empty text when nothing is found', async () => {
    await open('History', { get_transcription_history: answer(entries), search_history: answer([]) });
    expect(callsOf('get_transcription_history')).toEqual([{ limit: 100 }]);
    const cards = [...document.querySelectorAll('.history-card')];
    expect(cards.map((c) => c.querySelector('.history-text')!.textContent)).toEqual(['second thought', 'first thought']);
    expect([...cards[0].querySelectorAll('.history-meta span')].map((s) => s.textContent)).toEqual([
      new Date(entries[0].timestamp).toLocaleString(),
      'Claude',
    ]);
    fireEvent.change(screen.getByPlaceholderText('Search history...'), { target: { value: ' xyz ' } });
    await elapse();
    expect(callsOf('search_history')).toEqual([{ query: ' xyz ' }]);
    expect(body().querySelector('.empty')!.textContent).toBe('No history yet. Start dictating to see your transcriptions here.');
    fireEvent.change(screen.getByPlaceholderText('Search history...'), { target: { value: '' } });
    await elapse();
    expect(callsOf('get_transcription_history')).toHaveLength(2);
    expect(document.querySelectorAll('.history-card')).toHaveLength(2);
  });

  it('clears all at once and keeps the list when clearing fails', async () => {
    await open('History', { get_transcription_history: answer(entries), clear_transcription_history: fail('database is locked') });
    fireEvent.click(button('Clear All'));
    await elapse();
    expect(document.querySelectorAll('.history-card')).toHaveLength(2);
    expect(consoleError).toHaveBeenCalledWith('database is locked');
    cleanup();
    await open('History', { get_transcription_history: answer(entries), clear_transcription_history: answer(null) });
    fireEvent.click(button('Clear All'));
    await elapse();
    expect(document.querySelectorAll('.history-card')).toHaveLength(0);
  });
});

describe('About', () => {
  it.each([
    { platform: 'linux', line: 'Version 1.0.0 · linux' },
    { platform: 'macos', line: 'Version 1.0.0 · macOS' },
  ])('shows $line with the permissions, and Open Settings while accessibility is not granted', async ({ platform, line }) => {
    await open('About', {
      get_app_version: answer('1.0.0'),
      get_platform: answer(platform),
      get_permissions_status: answer({ microphone: true, accessibility: false, injectionSupported: true }),
      open_accessibility_settings: answer(null),
    });
    expect(document.querySelector('.about-version')!.textContent).toBe(line);
    expect(controls('Microphone')).toEqual(['✓ Granted']);
    expect(controls('Accessibility (Text Injection)')).toEqual(['✗ Not granted', 'Open Settings']);
    fireEvent.click(inRow('Accessibility (Text Injection)', 'Open Settings')!);
    await elapse();
    expect(callsOf('open_accessibility_settings')).toHaveLength(1);
    expect(callsOf('get_permissions_status')).toHaveLength(1);
  });

  it('shows no permissions section until the status answers', async () => {
    await open('About', { get_app_version: answer('1.0.0'), get_platform: answer('linux') });
    expect(screen.queryByText('Permissions')).toBeNull();
    expect(calls.map((c) => c.command)).toContain('get_permissions_status');
  });
});
