import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { customThemesKey } from '../../src/look/customThemes.ts';
import { darkPalette, lightPalette } from '../../src/look/palettes.ts';
import { CustomThemes } from '../../src/settings/CustomThemes.tsx';
import { pageStorage } from './pageStorage.ts';

afterEach(cleanup);

const stored = (...names: string[]) => ({
  [customThemesKey]: JSON.stringify(names.map((name) => ({ name, colors: lightPalette }))),
});
const settle = () => act(async () => {});
const names = () => screen.queryAllByRole('button').filter((b) => b.classList.contains('custom-theme-name')).map((b) => b.textContent);

async function themes(initial: Record<string, string> = {}) {
  const storage = pageStorage(initial);
  const calls = { onApply: vi.fn(), onReset: vi.fn() };
  render(<CustomThemes invoke={storage.invoke} colors={darkPalette} {...calls} />);
  await settle();
  return { ...storage, ...calls };
}

it('shows the stored themes when first drawn; choosing one applies its colours whole', async () => {
  const { onApply } = await themes(stored('paper', 'ink'));
  expect(names()).toEqual(['paper', 'ink']);
  fireEvent.click(screen.getByRole('button', { name: 'ink' }));
  expect(onApply.mock.calls).toEqual([[lightPalette]]);
});

it('saves the current colours under the name given with Enter, and shows the list read again', async () => {
  const { kept, calls } = await themes(stored('paper'));
  fireEvent.click(screen.getByRole('button', { name: '+ Save current as theme' }));
  const field = screen.getByPlaceholderText('Theme name…');
  fireEvent.change(field, { target: { value: '  night ' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  await settle();
  expect(JSON.parse(kept.get(customThemesKey)!)).toEqual([
    { name: 'paper', colors: lightPalette },
    { name: 'night', colors: darkPalette },
  ]);
  expect(names()).toEqual(['paper', 'night']);
  expect(calls.at(-1)).toBe('page_storage_get');
  expect(screen.queryByPlaceholderText('Theme name…')).toBeNull();
});

it.each([
  ['Escape', (field: HTMLElement) => fireEvent.keyDown(field, { key: 'Escape' })],
  ['its ✕', () => fireEvent.click(screen.getByRole('button', { name: '✕' }))],
])('%s leaves the name field without saving', async (_, cancel) => {
  const { calls } = await themes();
  fireEvent.click(screen.getByRole('button', { name: '+ Save current as theme' }));
  cancel(screen.getByPlaceholderText('Theme name…'));
  await settle();
  expect(calls).not.toContain('page_storage_set');
  expect(screen.getByRole('button', { name: '+ Save current as theme' })).toBeTruthy();
});

it('deletes a stored theme and shows what is left', async () => {
  const { kept } = await themes(stored('paper', 'ink'));
  fireEvent.click(screen.getAllByRole('button', { name: 'Delete' })[0]!);
  await settle();
  expect(names()).toEqual(['ink']);
  expect(JSON.parse(kept.get(customThemesKey)!).map((t: { name: string }) => t.name)).toEqual(['ink']);
});

it('says so when the list cannot be kept, and keeps showing what is stored', async () => {
  const storage = await themes(stored('paper'));
  storage.state.refuse = 'disk full';
  fireEvent.click(screen.getByRole('button', { name: '+ Save current as theme' }));
  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
  await settle();
  expect(screen.getByRole('alert').textContent).toContain('disk full');
  expect(names()).toEqual(['paper']);
});
