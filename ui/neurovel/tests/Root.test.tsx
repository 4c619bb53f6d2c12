import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { Root } from '../src/Root.tsx';
import { windowLabel } from '../src/windowLabel.ts';
import { answer, fail, resetBridge } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('../src/memories/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/app', async () => {
  const { invokeDouble } = await import('./bridge-double.ts');
  return { getVersion: () => invokeDouble('plugin:app|version') };
});

beforeEach(() => {
  resetBridge({ 'plugin:app|version': answer('1.0.10'), page_storage_get: answer('true') });
});
afterEach(cleanup);

const settle = () => act(() => Promise.resolve());
const bar = (container: HTMLElement) => container.querySelector('nav.nav');

it.each([
  { hash: '#token=abc&label=memories-browser', label: 'memories-browser' },
  { hash: '#label=main', label: 'main' },
  { hash: '#token=abc', label: 'main' },
  { hash: '', label: 'main' },
])('takes the window label from the address: $hash', ({ hash, label }) => {
  expect(windowLabel({ hash } as Location)).toBe(label);
});

it.each(['true', 'false', null])('shows the memory browser window without bar or wizard, marker %s', async (marker) => {
  resetBridge({ 'plugin:app|version': answer('1.0.10'), page_storage_get: answer(marker) });
  const { container } = render(<Root label="memories-browser" />);
  await settle();
  expect(bar(container)).toBeNull();
  expect(container.querySelector('.setup')).toBeNull();
  expect(container.querySelector('.memory-browser')).not.toBeNull();
});

it.each([
  { name: 'known', version: answer('1.0.10'), text: 'v1.0.10' },
  { name: 'not known', version: fail('not allowed'), text: null },
])('ends the bar with the version only when it is $name', async ({ version, text }) => {
  resetBridge({ 'plugin:app|version': version, page_storage_get: answer('true') });
  const { container } = render(<Root label="main" />);
  await settle();
  expect(container.querySelector('.nav-version')?.textContent ?? null).toBe(text);
  expect([...container.querySelectorAll('.nav button')].map((b) => b.textContent)).toEqual([
    'Status',
    'Memories',
    'Specs',
    'Settings',
  ]);
});

it('starts on Status and marks the page chosen', async () => {
  render(<Root label="main" />);
  await settle();
  const button = (name: string) => screen.getByRole('button', { name });
  expect(button('Status').className).toBe('active');
  fireEvent.click(button('Specs'));
  expect(button('Specs').className).toBe('active');
  expect(button('Status').className).toBe('');
});
