import { describe, expect, it } from 'vitest';
import { channels, hexToHsv, hsvToHex, isLight, normaliseHex, rgba } from '../../src/look/color.ts';

describe('hex texts', () => {
  it.each([
    ['8b5cf6', '#8b5cf6'],
    ['#8B5CF6', '#8B5CF6'],
    ['  #abcdef ', '#abcdef'],
    ['#abc', null],
    ['##8b5cf6', null],
    ['8b5cf67', null],
    ['#8b5cg6', null],
    ['', null],
    ['#', null],
  ])('%j is %j', (typed, color) => {
    expect(normaliseHex(typed)).toBe(color);
  });

  it.each([
    ['#8b5cf6', [139, 92, 246]],
    ['#FFffFF', [255, 255, 255]],
    ['8b5cf6', null],
    ['red', null],
  ])('%s has the channels %j', (hex, expected) => {
    expect(channels(hex)).toEqual(expected);
  });

  it.each([
    ['#8b5cf6', 0.22, 'rgba(139,92,246,0.22)'],
    // 0.92 × 0.65 is 0.5980000000000001 in binary
    ['#28243c', 0.92 * 0.65, 'rgba(40,36,60,0.598)'],
    ['#000000', 1.4, 'rgba(0,0,0,1)'],
    ['#000000', -1, 'rgba(0,0,0,0)'],
    ['#000000', Number.NaN, null],
    ['black', 0.5, null],
  ])('%s at %d is %s', (hex, alpha, text) => {
    expect(rgba(hex, alpha)).toBe(text);
  });

  it.each([
    ['#f0f0f6', true],
    ['#ffffff', true],
    ['#13111c', false],
    // 0.299 r + 0.587 g + 0.114 b on a grey is its own level: 140 / 255 < 0.55 < 141 / 255
    ['#8c8c8c', false],
    ['#8d8d8d', true],
    // full green alone weighs 0.587, full blue only 0.114
    ['#00ff00', true],
    ['#0000ff', false],
    ['not a colour', false],
  ])('%s is light: %s', (hex, light) => {
    expect(isLight(hex)).toBe(light);
  });
});

describe('hue, saturation and value', () => {
  it.each([
    [{ h: 0, s: 100, v: 100 }, '#ff0000'],
    [{ h: 60, s: 100, v: 100 }, '#ffff00'],
    [{ h: 120, s: 100, v: 100 }, '#00ff00'],
    [{ h: 180, s: 100, v: 100 }, '#00ffff'],
    [{ h: 240, s: 100, v: 100 }, '#0000ff'],
    [{ h: 300, s: 100, v: 100 }, '#ff00ff'],
    [{ h: 360, s: 100, v: 100 }, '#ff0000'],
    [{ h: 30, s: 100, v: 100 }, '#ff8000'],
    [{ h: 200, s: 50, v: 80 }, '#66aacc'],
    [{ h: 123, s: 0, v: 100 }, '#ffffff'],
    [{ h: 123, s: 77, v: 0 }, '#000000'],
  ])('%j is %s', (hsv, hex) => {
    expect(hsvToHex(hsv)).toBe(hex);
  });

  it.each([
    ['#8b5cf6', { h: 258, s: 63, v: 96 }],
    ['#ff0000', { h: 0, s: 100, v: 100 }],
    ['#ff00ff', { h: 300, s: 100, v: 100 }],
    ['#808080', { h: 0, s: 0, v: 50 }],
    ['#000000', { h: 0, s: 0, v: 0 }],
  ])('%s is %j', (hex, hsv) => {
    expect(hexToHsv(hex)).toEqual(hsv);
  });

  it('refuses a text that is no colour', () => {
    expect(hexToHsv('#12345')).toBeNull();
  });

  it('comes back from hex within a degree and a percent', () => {
    for (let h = 0; h < 360; h += 15)
      for (let s = 50; s <= 100; s += 10)
        for (let v = 50; v <= 100; v += 10) {
          const back = hexToHsv(hsvToHex({ h, s, v }))!;
          expect(Math.abs(back.h - h), `${h} ${s} ${v}`).toBeLessThanOrEqual(1);
          expect(Math.abs(back.s - s), `${h} ${s} ${v}`).toBeLessThanOrEqual(1);
          expect(Math.abs(back.v - v), `${h} ${s} ${v}`).toBeLessThanOrEqual(1);
        }
  });

  it('comes back to hex within what whole percents can hold', () => {
    for (const hex of ['#8b5cf6', '#22d3ee', '#13111c', '#f0f0f6', '#fb923c', '#4ade80', '#e0e0e0', '#6366f1']) {
      const back = channels(hsvToHex(hexToHsv(hex)!))!;
      // a percent of 255 is 2.55, so a channel may move by up to 3
      channels(hex)!.forEach((c, i) => expect(Math.abs(back[i]! - c), hex).toBeLessThanOrEqual(3));
    }
  });
});
