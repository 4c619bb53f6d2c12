import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { OverlayView } from '../src/OverlayView.tsx';
import { emit, listening, resetBridge } from './bridge-double.ts';
import { elapse, shown } from './helpers.tsx';

const startDragging = vi.hoisted(() => vi.fn(() => Promise.resolve()));
vi.mock('@belmorix/bridge/window', () => ({ getCurrentWindow: () => ({ startDragging }) }));
vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

beforeEach(() => {
  vi.useFakeTimers();
  resetBridge({});
  startDragging.mockClear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const send = async (...events: [string, unknown?][]) => {
  for (const [event, payload] of events) emit(event, payload ?? null);
  await elapse();
};

const box = () => document.querySelector('.indicator')!;
const texts = () => [...document.querySelectorAll('.indicator-texts > span')].map((span) => span.textContent);
const icons = () => [...document.querySelectorAll('.indicator-icons > *')].map((icon) => icon.className + (icon.textContent ? ` ${icon.textContent}` : ''));
const bars = () => [...document.querySelectorAll<HTMLElement>('.level-bar')].map((bar) => bar.style.height);

it('follows a dictation from recording to the transcript, calling no command', async () => {
  await shown(<OverlayView />);
  expect(box().className).toBe('indicator indicator-idle');
  expect(icons()).toEqual(['sign 🎤']);
  expect(texts()).toEqual([]);

  await send(['recording-started'], ['audio-level', 0.5]);
  expect(box().className).toBe('indicator indicator-recording');
  expect(texts()).toEqual(['Recording...']);
  expect(bars()).toEqual(['32px', '32px', '21px', '10px', '10px']);

  await send(['recording-stopped'], ['processing-started']);
  expect(box().className).toBe('indicator indicator-processing');
  expect(icons()).toEqual(['spinner']);
  expect(texts()).toEqual(['Processing...']);

  await send(['transcription-complete', 'b'.repeat(61)], ['processing-stopped']);
  expect(box().className).toBe('indicator indicator-idle');
  expect(texts()).toEqual([`${'b'.repeat(60)}...`]);
  expect(document.querySelector('.indicator-last')).not.toBeNull();
});

it('keeps an error reported while recording until the next recording starts', async () => {
  await shown(<OverlayView />);
  await send(['recording-started'], ['transcription-error', 'No speech detected']);
  expect(texts()).toEqual(['Recording...', 'No speech detected']);
  await send(['recording-stopped'], ['transcription-complete', 'hello']);
  expect(texts()).toEqual(['hello', 'No speech detected']);
  await send(['recording-started']);
  expect(texts()).toEqual(['Recording...']);
});

it('shows processing and speaking together, and speaking alone in green', async () => {
  await shown(<OverlayView />);
  await send(['processing-started'], ['tts-started']);
  expect(box().className).toBe('indicator indicator-processing');
  expect(icons()).toEqual(['spinner', 'sign 🔊']);
  expect(texts()).toEqual(['Processing...', 'Speaking...']);
  await send(['voice-chat-complete']);
  expect(box().className).toBe('indicator indicator-speaking');
  await send(['tts-stopped']);
  expect(box().className).toBe('indicator indicator-idle');
});

it('moves the window from anywhere on the box with the first button only', async () => {
  await shown(<OverlayView />);
  fireEvent.mouseDown(document.querySelector('.indicator-texts')!, { button: 2 });
  expect(startDragging).not.toHaveBeenCalled();
  fireEvent.mouseDown(document.querySelector('.indicator-icons')!, { button: 0 });
  expect(startDragging).toHaveBeenCalledTimes(1);
});

it('listens to every event but navigate-to, and to none once gone', async () => {
  const { unmount } = await shown(<OverlayView />);
  expect(listening()).not.toContain('navigate-to');
  expect(listening()).toHaveLength(14);
  unmount();
  expect(listening()).toEqual([]);
  expect(screen.queryByText('Recording...')).toBeNull();
});
