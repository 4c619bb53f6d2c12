import { expect, it } from 'vitest';
import { chooseSkin, chooseTheme, resetColors, setColor } from '../../src/look/lookChanges.ts';
import { darkPalette, lightPalette } from '../../src/look/palettes.ts';

it('slate brings its card and chrome opacities, which eclipse then keeps', () => {
  const slate = chooseTheme({ ...darkPalette }, 'slate');
  expect(slate).toEqual({
    themeId: 'slate',
    customColors: {
      canvasBg: '#0f1219',
      cardBg: '#161b26',
      cardBgAlpha: 0.95,
      chromeColor: '#1e2534',
      chromeAlpha: 0.92,
      dotColor: '#3b82f6',
      dotOpacity: 0.1,
      trimColor: '#3b82f6',
      trimOpacity: 0.15,
    },
  });
  const eclipse = chooseTheme(slate.customColors, 'eclipse');
  expect(eclipse.customColors).toMatchObject({ canvasBg: '#0a0a10', cardBgAlpha: 0.95, chromeAlpha: 0.92, trimOpacity: 0.2 });
});

it('an id that names no theme changes no colour', () => {
  expect(chooseTheme({ ...lightPalette }, 'gone')).toEqual({ themeId: 'gone', customColors: lightPalette });
});

it.each([
  ['light', lightPalette],
  ['dark', darkPalette],
  ['something else', darkPalette],
])('choosing the %s skin brings its palette', (skinId, palette) => {
  expect(chooseSkin(skinId)).toEqual({ skinId, customColors: palette });
});

it('"Light" then "Dark" leaves the dark palette, whatever theme came before', () => {
  const themed = chooseTheme({ ...darkPalette }, 'copper').customColors;
  expect(themed).not.toEqual(darkPalette);
  expect(chooseSkin('light').customColors).toEqual(lightPalette);
  expect(chooseSkin('dark').customColors).toEqual(darkPalette);
});

it('reset gives the dark palette, a copy that the caller may change', () => {
  const { customColors } = resetColors();
  expect(customColors).toEqual(darkPalette);
  customColors.canvasBg = '#ffffff';
  expect(darkPalette.canvasBg).toBe('#13111c');
});

it('a control changes one field', () => {
  expect(setColor({ ...darkPalette }, 'dotOpacity', 0.5).customColors).toEqual({ ...darkPalette, dotOpacity: 0.5 });
});
