import { expect, it } from 'vitest';
import { barHeights, modelSize, platformName, preview, thresholdFrom, wordsPerMinute } from '../src/format.ts';

it.each([
  { level: 0, heights: [10, 10, 10, 10, 10] },
  { level: 0.1, heights: [21, 10, 10, 10, 10] },
  { level: 0.2, heights: [32, 10, 10, 10, 10] },
  { level: 0.5, heights: [32, 32, 21, 10, 10] },
  { level: 1, heights: [32, 32, 32, 32, 32] },
  { level: 3, heights: [32, 32, 32, 32, 32] },
  { level: -1, heights: [10, 10, 10, 10, 10] },
])('a level of $level gives bars of $heights px', ({ level, heights }) => {
  expect(barHeights(level).map((h) => Math.round(h * 1000) / 1000)).toEqual(heights);
});

it.each([
  { text: 'a'.repeat(60), shown: 'a'.repeat(60) },
  { text: 'a'.repeat(61), shown: `${'a'.repeat(60)}...` },
  // Sixty characters outside the basic plane are 120 UTF-16 units and still shown whole.
  { text: '😀'.repeat(60), shown: '😀'.repeat(60) },
  { text: `${'é'.repeat(60)}x`, shown: `${'é'.repeat(60)}...` },
])('previews $text.length units as $shown.length', ({ text, shown }) => {
  expect(preview(text)).toBe(shown);
});

it.each([
  [466, '466 MB'],
  [999, '999 MB'],
  [1000, '1.0 GB'],
  [1457, '1.4 GB'],
  [3094, '3.0 GB'],
])('a model of %i MB reads %s', (size, text) => {
  expect(modelSize(size)).toBe(text);
});

it.each([
  [0, '100 WPM'],
  [0.5, '275 WPM'],
  [0.05, '118 WPM'],
  [1, '450 WPM'],
])('a rate of %f reads %s', (rate, text) => {
  expect(wordsPerMinute(rate)).toBe(text);
});

it.each([
  ['350', 350],
  ['1500', 1500],
  ['75', 75],
  ['', 200],
  ['abc', 200],
  ['0', 200],
  ['-50', 200],
  ['250.7', 250],
])('a threshold text %j stores %i', (text, ms) => {
  expect(thresholdFrom(text)).toBe(ms);
});

it.each([
  ['macos', 'macOS'],
  ['linux', 'linux'],
  ['windows', 'windows'],
  ['', ''],
])('the platform %j is shown as %j', (platform, shown) => {
  expect(platformName(platform)).toBe(shown);
});
