import { describe, expect, it } from 'vitest';
import type { Invoke } from '@belmorix/bridge';
import { customThemesKey, deleteCustomTheme, readCustomThemes, saveCustomTheme } from '../../src/look/customThemes.ts';
import { darkPalette, lightPalette } from '../../src/look/palettes.ts';

// The back end's page storage: one text per key; every call is recorded.
function pageStorage(initial: string | null, fail: { get?: string; set?: string } = {}) {
  let stored = initial;
  const calls: [string, unknown][] = [];
  const invoke = (async (command: string, args?: Record<string, unknown>) => {
    calls.push([command, args]);
    if (args?.key !== customThemesKey) throw `unexpected key ${String(args?.key)}`;
    if (command === 'page_storage_get') {
      if (fail.get) throw fail.get;
      return stored;
    }
    if (command === 'page_storage_set') {
      if (fail.set) throw fail.set;
      stored = args.value as string | null;
      return null;
    }
    throw `unknown command ${command}`;
  }) as Invoke;
  return { invoke, calls, stored: () => stored };
}

const entry = (name: string, colors = darkPalette) => ({ name, colors: { ...colors } });
const names = (themes: { name: string }[]) => themes.map((t) => t.name);

describe('reading', () => {
  it.each([
    ['nothing stored', null],
    ['a text that is not JSON', '[{"name":'],
    ['JSON that is not a list', '{"name":"a"}'],
  ])('%s reads as no themes', async (_, text) => {
    expect(await readCustomThemes(pageStorage(text).invoke)).toEqual([]);
  });

  it('reads as no themes when the storage cannot be reached', async () => {
    expect(await readCustomThemes(pageStorage(null, { get: 'no such command' }).invoke)).toEqual([]);
  });

  it('passes over entries of the wrong shape and keeps only the colour fields', async () => {
    const { dotOpacity: _, ...partial } = darkPalette;
    const text = JSON.stringify([
      entry('good'),
      { name: 'no colours' },
      { name: 7, colors: darkPalette },
      { name: 'partial', colors: partial },
      { name: 'bad colour', colors: { ...darkPalette, canvasBg: 'red' } },
      { name: 'bad amount', colors: { ...darkPalette, trimOpacity: '0.2' } },
      'a text',
      null,
      { name: 'extra', colors: { ...lightPalette, token: 'secret' } },
    ]);
    expect(await readCustomThemes(pageStorage(text).invoke)).toEqual([entry('good'), entry('extra', lightPalette)]);
  });
});

describe('saving', () => {
  it('appends at the end under the trimmed name and writes the list back', async () => {
    const storage = pageStorage(JSON.stringify([entry('one')]));
    expect(await saveCustomTheme(storage.invoke, '  two  ', lightPalette)).toEqual({ themes: [entry('one'), entry('two', lightPalette)] });
    expect(storage.calls.at(-1)).toEqual(['page_storage_set', { key: customThemesKey, value: storage.stored() }]);
    expect(JSON.parse(storage.stored()!)).toEqual([entry('one'), entry('two', lightPalette)]);
  });

  it('keeps one entry, at the end, for a name saved twice', async () => {
    const storage = pageStorage(null);
    await saveCustomTheme(storage.invoke, 'mine', darkPalette);
    await saveCustomTheme(storage.invoke, 'other', darkPalette);
    const { themes } = await saveCustomTheme(storage.invoke, 'mine', lightPalette);
    expect(themes).toEqual([entry('other'), entry('mine', lightPalette)]);
    expect(await readCustomThemes(storage.invoke)).toEqual(themes);
  });

  it.each([
    ['', 'Custom 3'],
    ['   ', 'Custom 3'],
  ])('names a theme saved as %j with two stored "%s"', async (typed, name) => {
    const storage = pageStorage(JSON.stringify([entry('a'), entry('b')]));
    expect(names((await saveCustomTheme(storage.invoke, typed, darkPalette)).themes)).toEqual(['a', 'b', name]);
  });

  it('replaces unreadable content', async () => {
    const storage = pageStorage('not json');
    await saveCustomTheme(storage.invoke, '', darkPalette);
    expect(JSON.parse(storage.stored()!)).toEqual([entry('Custom 1')]);
  });

  it('keeps the colours as they were when saved', async () => {
    const colors = { ...darkPalette };
    const { themes } = await saveCustomTheme(pageStorage(null).invoke, 'x', colors);
    colors.canvasBg = '#ffffff';
    expect(themes[0]!.colors.canvasBg).toBe('#13111c');
  });

  it('writes nothing over a list it could not read', async () => {
    const storage = pageStorage(JSON.stringify([entry('a')]), { get: 'storage file is not a JSON object' });
    expect(await saveCustomTheme(storage.invoke, 'b', darkPalette)).toEqual({
      themes: [],
      error: 'The custom themes could not be read: storage file is not a JSON object',
    });
    expect(storage.calls.map(([command]) => command)).toEqual(['page_storage_get']);
  });

  it('answers the kept list and the reason when the write fails', async () => {
    const storage = pageStorage(JSON.stringify([entry('a')]), { set: 'disk full' });
    expect(await saveCustomTheme(storage.invoke, 'b', darkPalette)).toEqual({
      themes: [entry('a')],
      error: 'The custom themes could not be kept: disk full',
    });
  });
});

describe('deleting', () => {
  it('removes the named theme and writes the rest back', async () => {
    const storage = pageStorage(JSON.stringify([entry('a'), entry('b'), entry('c')]));
    expect(names((await deleteCustomTheme(storage.invoke, 'b')).themes)).toEqual(['a', 'c']);
    expect(names(await readCustomThemes(storage.invoke))).toEqual(['a', 'c']);
  });

  it('fails with the reason when the write fails', async () => {
    const storage = pageStorage(JSON.stringify([entry('a')]), { set: 'disk full' });
    expect(await deleteCustomTheme(storage.invoke, 'a')).toEqual({ themes: [entry('a')], error: 'The custom themes could not be kept: disk full' });
  });
});
