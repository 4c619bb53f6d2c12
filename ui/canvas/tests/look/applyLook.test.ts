import { describe, expect, it } from 'vitest';
import { applyLook, lookVariables, type Look } from '../../src/look/applyLook.ts';
import { darkPalette, lightPalette } from '../../src/look/palettes.ts';

const look: Look = { themeId: 'obsidian', skinId: 'dark', terminalAlpha: 0.15, customColors: { ...darkPalette } };
const variables = (l: Look) => Object.fromEntries(lookVariables(l));

describe('the variables of a look', () => {
  it('writes the theme, then the transparency, then the custom colours', () => {
    const names = lookVariables(look).map(([name]) => name);
    expect(names.slice(0, 3)).toEqual(['--bg-base', '--bg-surface', '--bg-raised']);
    expect(names.slice(13)).toEqual([
      '--warning',
      '--surface-alpha',
      '--canvas-bg',
      '--card-bg',
      '--chrome-bg',
      '--chrome-alpha',
      '--card-header-bg',
      '--canvas-dot',
      '--card-border',
      '--card-border-focused',
      '--icon-filter',
    ]);
  });

  it('makes the custom colours of the dark palette', () => {
    expect(variables(look)).toMatchObject({
      '--surface-alpha': '0.15',
      '--canvas-bg': '#13111c',
      '--card-bg': 'rgba(30,27,46,0.92)',
      '--chrome-bg': '40, 36, 60',
      '--chrome-alpha': '0.88',
      // 0.88 × 0.65
      '--card-header-bg': 'rgba(40,36,60,0.572)',
      '--canvas-dot': 'rgba(139,92,246,0.15)',
      '--card-border': 'rgba(139,92,246,0.22)',
      // 0.22 × 2.5
      '--card-border-focused': 'rgba(139,92,246,0.55)',
      '--icon-filter': 'none',
      '--accent': '#8b5cf6',
    });
  });

  it.each([
    ['a light board', { canvasBg: '#f0f0f6' }, 'brightness(0) opacity(0.6)'],
    ['light chrome', { chromeColor: '#e4e2ee' }, 'brightness(0) opacity(0.6)'],
    ['the light palette', lightPalette, 'brightness(0) opacity(0.6)'],
    ['dark board and chrome', {}, 'none'],
  ])('%s sets the icon filter to %s', (_, colors, filter) => {
    expect(variables({ ...look, customColors: { ...darkPalette, ...colors } })['--icon-filter']).toBe(filter);
  });

  it('keeps the focused trim at full opacity at most', () => {
    expect(variables({ ...look, customColors: { ...darkPalette, trimOpacity: 0.6 } })['--card-border-focused']).toBe('rgba(139,92,246,1)');
  });

  it("shows the first theme's variables for an id that names none", () => {
    expect(variables({ ...look, themeId: 'gone' })).toMatchObject({ '--accent': '#22d3ee', '--bg-base': '10, 10, 16' });
  });

  it('leaves out what an edited file made unusable', () => {
    const broken = { ...darkPalette, canvasBg: 'red', cardBgAlpha: 'x', chromeColor: 7, trimOpacity: null } as unknown as Look['customColors'];
    expect(variables({ ...look, terminalAlpha: Number.NaN, customColors: broken })).toMatchObject({
      '--surface-alpha': null,
      '--canvas-bg': null,
      '--card-bg': null,
      '--chrome-bg': null,
      '--card-header-bg': null,
      '--card-border': null,
      '--card-border-focused': null,
      '--canvas-dot': 'rgba(139,92,246,0.15)',
    });
    expect(variables({ ...look, terminalAlpha: 3 })['--surface-alpha']).toBe('0.95');
  });
});

describe('applying a look', () => {
  it('sets the skin and writes the variables on the root element', () => {
    const root = document.createElement('html');
    applyLook(root, { ...look, skinId: 'light', themeId: 'fog' });
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.style.getPropertyValue('--accent')).toBe('#007aff');
    expect(root.style.getPropertyValue('--card-bg')).toBe('rgba(30,27,46,0.92)');
  });

  it('removes a variable that became unusable, so the skin shows again', () => {
    const root = document.createElement('html');
    applyLook(root, look);
    expect(root.style.getPropertyValue('--canvas-bg')).toBe('#13111c');
    applyLook(root, { ...look, customColors: { ...darkPalette, canvasBg: 'nonsense' } });
    expect(root.style.getPropertyValue('--canvas-bg')).toBe('');
  });
});
