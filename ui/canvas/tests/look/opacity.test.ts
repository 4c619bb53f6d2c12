import { expect, it } from 'vitest';
import { fromPercentText, opacityRanges, percentText } from '../../src/look/opacity.ts';

it.each([
  ['terminalAlpha', '120', 0.95],
  ['terminalAlpha', '40', 0.4],
  ['chromeAlpha', '5', 0.1],
  ['chromeAlpha', '100', 1],
  ['dotOpacity', '-3', 0],
  ['cardBgAlpha', '33.6', 0.34],
  ['trimOpacity', ' 15 ', 0.15],
  ['trimOpacity', '', null],
  ['trimOpacity', 'abc', null],
] as const)('%s from %j is %s', (field, typed, value) => {
  expect(fromPercentText(typed, opacityRanges[field])).toBe(value);
});

it.each([
  [0.15, '15'],
  [0.95, '95'],
  [0.126, '13'],
  [0, '0'],
])('%d shows as %s %%', (value, text) => {
  expect(percentText(value)).toBe(text);
});
