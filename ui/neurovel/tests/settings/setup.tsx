// What every Settings test shares: the page shown under fake timers with the doubles reset.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { SettingsView } from '../../src/settings/SettingsView.tsx';
import { resetBridge, type Answer } from '../bridge-double.ts';
import { autostart, base, process, updater } from './doubles.ts';

export let consoleTexts: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  resetBridge(base());
  consoleTexts = [];
  vi.spyOn(console, 'error').mockImplementation((text) => void consoleTexts.push(String(text)));
  autostart.isEnabled.mockReset().mockResolvedValue(false);
  autostart.enable.mockReset().mockResolvedValue();
  autostart.disable.mockReset().mockResolvedValue();
  updater.check.mockReset();
  process.relaunch.mockReset().mockResolvedValue();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

export const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
export const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
export const hasButton = (name: string) => screen.queryByRole('button', { name }) !== null;
export const field = (label: string) => screen.getByPlaceholderText(label) as HTMLInputElement;
export const typeIn = (element: Element, value: string) => fireEvent.change(element, { target: { value } });
export const click = async (name: string) => {
  fireEvent.click(button(name));
  await elapse();
};

export async function shown(answers: Record<string, Answer> = {}) {
  resetBridge({ ...base(), ...answers });
  render(<SettingsView />);
  await elapse();
}
