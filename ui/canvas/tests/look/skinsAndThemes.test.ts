import { describe, expect, it } from 'vitest';
import { installSkins, skinVariables, skinVariablesOf } from '../../src/look/skins.ts';
import { swatchBackground, themeFor, themes } from '../../src/look/themes.ts';

describe('skins', () => {
  const rules = () => [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]) as CSSStyleRule[];

  it('installs both sets once, the light one for a root without a skin', () => {
    installSkins(document);
    installSkins(document);
    expect(document.querySelectorAll('style#tessaly-skins')).toHaveLength(1);
    const [light, dark] = rules();
    expect(light!.selectorText).toBe(':root');
    expect(dark!.selectorText).toBe(':root[data-theme="dark"]');
    expect(light!.style.getPropertyValue('--canvas-bg')).toBe('#f5f5f7');
    expect(dark!.style.getPropertyValue('--canvas-bg')).toBe('#13111c');
    expect(dark!.style.getPropertyValue('--card-font')).toBe('"Inter", system-ui, sans-serif');
    expect(dark!.style.length).toBe(skinVariables.length);
  });

  it('has ten chart colours, the same in both', () => {
    const charts = (id: 'dark' | 'light') => skinVariablesOf(id).filter(([name]) => name.startsWith('--color-chart-'));
    expect(charts('dark').map(([name]) => name)).toEqual(Array.from({ length: 10 }, (_, i) => `--color-chart-${i + 1}`));
    expect(charts('light')).toEqual(charts('dark'));
  });

  it('lets the primary and text aliases follow what the theme writes', () => {
    const dark = Object.fromEntries(skinVariablesOf('dark'));
    expect([dark['--primary-400'], dark['--primary-500'], dark['--primary-600']]).toEqual(Array(3).fill('var(--accent)'));
    expect(dark['--color-text-muted']).toBe('var(--text-muted)');
  });
});

describe('themes', () => {
  it('are twelve, in order, each with fourteen variables', () => {
    expect(themes.map((t) => t.id)).toEqual(['eclipse', 'navy', 'dracula', 'nord', 'matrix', 'obsidian', 'slate', 'carbon', 'copper', 'stone', 'mono', 'fog']);
    expect(new Set(themes.map((t) => t.variables.length))).toEqual(new Set([14]));
  });

  it.each([
    ['obsidian', 'Obsidian'],
    ['fog', 'Fog'],
    ['', 'Eclipse'],
    ['Obsidian', 'Eclipse'],
  ])('%j shows %s', (id, name) => {
    expect(themeFor(id).name).toBe(name);
  });

  it('splits a swatch between the board colour and the preview', () => {
    expect(swatchBackground(themeFor('matrix'))).toBe('#000500');
    expect(swatchBackground({ ...themeFor('matrix'), overlay: {} })).toBe('#13111c');
  });
});
