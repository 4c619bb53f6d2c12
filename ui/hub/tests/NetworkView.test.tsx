import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { Settings } from '../src/commands.ts';
import { NetworkView } from '../src/views/NetworkView.tsx';
import { commands, pending, resetCommands } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const stored: Settings = { agent_ports: { Lockmere: 5104, Tessaly: 4000, Thinkrel: 4500 }, retention_days: 7, advertised_host: 'hub.lan' };

beforeEach(() => {
  vi.useFakeTimers();
  resetCommands({
    get_settings: vi.fn().mockResolvedValue(stored),
    get_hub_info: vi.fn().mockResolvedValue({ advertised_host: 'hub.lan' }),
    save_settings: vi.fn().mockResolvedValue(null),
    update_retention_days: vi.fn().mockResolvedValue(null),
    update_advertised_host: vi.fn().mockResolvedValue(null),
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const message = () => screen.queryByRole('status');

it('fills the form from the settings and the hub information', async () => {
  render(<NetworkView />);
  expect(screen.getByText('…')).toBeTruthy();
  await elapse();
  expect(['Neurovel', 'Tessaly', 'Murmelle', 'Lockmere', 'Retain (days)', 'Override'].map((l) => field(l).value)).toEqual([
    '', '4000', '', '5104', '7', 'hub.lan',
  ]);
});

it.each([
  { label: 'Override', typed: ['mine.lan'] },
  // Emptied by the person: forever, not the stored 7 days.
  { label: 'Retain (days)', typed: ['3', ''] },
  { label: 'Lockmere', typed: ['5', ''] },
  { label: 'Neurovel', typed: ['4600'] },
])('$label typed as $typed before the form is filled keeps what was typed; the other fields are filled', async ({ label, typed }) => {
  const settings = pending<Settings>();
  const info = pending<unknown>();
  commands.get_settings = () => settings.promise;
  commands.get_hub_info = () => info.promise;
  render(<NetworkView />);
  await elapse();
  for (const text of typed) type(label, text);
  settings.resolve(stored);
  info.resolve({ advertised_host: 'hub.lan' });
  await elapse();
  const filled: Record<string, string> = { Neurovel: '', Tessaly: '4000', Murmelle: '', Lockmere: '5104', 'Retain (days)': '7', Override: 'hub.lan' };
  expect(Object.keys(filled).map((l) => field(l).value)).toEqual(Object.values({ ...filled, [label]: typed.at(-1) }));
});

it('saves the ports over the settings read afresh, keeping the entry it does not show', async () => {
  render(<NetworkView />);
  await elapse();
  type('Lockmere', '');
  type('Neurovel', '4600');
  fireEvent.click(screen.getByRole('button', { name: 'Save Ports' }));
  await elapse();
  expect(commands.save_settings).toHaveBeenCalledWith({
    settings: { agent_ports: { Thinkrel: 4500, Tessaly: 4000, Neurovel: 4600 }, retention_days: 7, advertised_host: 'hub.lan' },
  });
  expect(message()!.textContent).toBe('Saved.');
  await elapse(3_000);
  expect(message()).toBeNull();
});

it.each([
  { text: '30', days: 30, shown: 'Retention set to 30 days.' },
  { text: '', days: 0, shown: 'Retention disabled (keep forever).' },
  { text: '0', days: 0, shown: 'Retention disabled (keep forever).' },
])('saves a retention of $text as $days days', async ({ text, days, shown }) => {
  render(<NetworkView />);
  await elapse();
  type('Retain (days)', text);
  fireEvent.keyDown(field('Retain (days)'), { key: 'Enter' });
  await elapse();
  expect(commands.update_retention_days).toHaveBeenCalledWith({ days });
  expect(message()!.textContent).toBe(shown);
});

it('shows a refused retention in red and keeps the field', async () => {
  commands.update_retention_days = vi.fn().mockRejectedValue('invalid args `days` for command `update_retention_days`: not an unsigned integer');
  render(<NetworkView />);
  await elapse();
  type('Retain (days)', '-3');
  fireEvent.click(screen.getByRole('button', { name: 'Save Retention' }));
  await elapse();
  expect(message()!.className).toContain('message-fail');
  expect(message()!.textContent).toMatch(/^invalid args `days`/);
  expect(field('Retain (days)').value).toBe('-3');
});

it('saves a trimmed host, calls nothing for blanks, and clears the line 3 seconds after the last save', async () => {
  const first = pending<null>();
  commands.update_advertised_host = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(null);
  render(<NetworkView />);
  await elapse();
  type('Override', '   ');
  fireEvent.click(screen.getByRole('button', { name: 'Save Host' }));
  expect(commands.update_advertised_host).not.toHaveBeenCalled();
  type('Override', ' 10.0.0.9 ');
  fireEvent.keyDown(field('Override'), { key: 'Enter' });
  first.resolve(null);
  await elapse();
  expect(commands.update_advertised_host).toHaveBeenCalledWith({ host: '10.0.0.9' });
  expect(message()!.textContent).toBe('Host updated in client configs.');
  expect(screen.getByText('10.0.0.9')).toBeTruthy();
  await elapse(2_000);
  fireEvent.click(screen.getByRole('button', { name: 'Save Ports' }));
  await elapse(2_000);
  expect(message()!.textContent).toBe('Saved.');
  await elapse(1_000);
  expect(message()).toBeNull();
});
