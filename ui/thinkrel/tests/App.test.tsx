import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { App } from '../src/App.tsx';
import { answer, callsOf, fail, resetBridge } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/dialog', async () => (await import('./bridge-double.ts')).dialogDouble);
vi.mock('@belmorix/bridge/app', async () => {
  const { invokeDouble } = await import('./bridge-double.ts');
  return { getVersion: () => invokeDouble('plugin:app|version') };
});

beforeEach(() => resetBridge({ 'plugin:app|version': answer('1.1.1') }));
afterEach(cleanup);

const settle = () => act(() => Promise.resolve());
const tab = (name: string) => screen.getByRole('button', { name });

it.each([
  { name: 'known', version: answer('1.1.1'), label: 'v1.1.1' },
  { name: 'not known', version: fail('not allowed'), label: null },
])('shows the version only when it is $name', async ({ version, label }) => {
  resetBridge({ 'plugin:app|version': version });
  const { container } = render(<App />);
  await settle();
  expect(container.querySelector('.nav-version')?.textContent ?? null).toBe(label);
});

it('starts on Library and shows only the view of the tab chosen', async () => {
  const { container } = render(<App />);
  expect([...container.querySelectorAll('.nav button')].map((b) => b.textContent)).toEqual([
    'Library',
    'Import',
    'Settings',
  ]);
  expect(tab('Library').classList.contains('active')).toBe(true);
  expect(container.querySelector('.library-layout')).not.toBeNull();
  fireEvent.click(tab('Import'));
  expect(tab('Import').classList.contains('active')).toBe(true);
  expect(tab('Library').classList.contains('active')).toBe(false);
  expect(container.querySelector('.import-layout')).not.toBeNull();
  expect(container.querySelector('.library-layout')).toBeNull();
});

it('starts the Library afresh when it is shown again: no filter, no search, loaded anew', async () => {
  resetBridge({
    'plugin:app|version': answer('1.1.1'),
    list_documents: answer({ documents: [{ id: 'a', title: 'Alpha' }] }),
    get_stats: answer({ total_documents: 1, by_doc_type: {} }),
    get_tags: answer({ tags: [] }),
    get_projects: answer({ projects: [] }),
  });
  const { container } = render(<App />);
  await settle();
  fireEvent.click(screen.getByRole('button', { name: 'Isolated' }));
  fireEvent.change(screen.getByRole('textbox'), { target: { value: 'alpha' } });
  fireEvent.click(tab('Import'));
  fireEvent.click(tab('Library'));
  await settle();
  expect(callsOf('list_documents').map((args) => args?.scope)).toEqual([null, 'isolated', null]);
  expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('');
  expect(container.querySelector('.tag-chip.active')).toBeNull();
});
