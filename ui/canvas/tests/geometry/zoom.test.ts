import { describe, expect, it } from 'vitest';
import { gestureView, zoomBy, zoomPercent, zoomPresets, zoomStep, zoomTo } from '../../src/geometry/zoom.ts';

const area = { width: 1000, height: 600 };

describe('zoom to a level', () => {
  it.each([
    // the centre (500, 300) stays where it is: 500 − (500 − 100) × 2 = −300
    ['keeps the area centre still', { panX: 100, panY: 0, scale: 1 }, 2, area, { panX: -300, panY: -300, scale: 2 }],
    ['about (600, 400) before the area is laid out', { panX: 0, panY: 0, scale: 1 }, 0.5, null, { panX: 300, panY: 200, scale: 0.5 }],
    ['at most 2.0', { panX: 500, panY: 300, scale: 1 }, 2.5, area, { panX: 500, panY: 300, scale: 2 }],
    ['at least 0.2', { panX: 500, panY: 300, scale: 1 }, 0.1, area, { panX: 500, panY: 300, scale: 0.2 }],
    ['from a view without a usable scale, only the zoom', { panX: 7, panY: 8, scale: 0 }, 1, area, { panX: 7, panY: 8, scale: 1 }],
  ])('%s', (_, view, z, at, expected) => {
    expect(zoomTo(view, z, at)).toEqual(expected);
  });

  it.each([
    ['"Zoom in" at 2.0 stays at 2.0', 2, zoomStep, 2],
    ['"Zoom in" at 1.0', 1, zoomStep, 1.1],
    ['"Zoom out" at 0.2 stays at 0.2', 0.2, 1 / zoomStep, 0.2],
    ['"Zoom out" at 1.1', 1.1, 1 / zoomStep, 1],
  ])('%s', (_, scale, factor, expected) => {
    expect(zoomBy({ panX: 0, panY: 0, scale }, factor, area).scale).toBeCloseTo(expected, 10);
  });

  it('offers the presets in order, the 25 % one giving 0.25', () => {
    expect(zoomPresets).toEqual([25, 50, 75, 100, 125, 150, 200]);
    expect(zoomTo({ panX: 0, panY: 0, scale: 1 }, zoomPresets[0]! / 100, area).scale).toBe(0.25);
  });

  it.each([
    [1, 100],
    [1.1 * 1.1, 121],
    [0.333, 33],
    [0.125, 13],
  ])('scale %d shows %i %%', (scale, percent) => {
    expect(zoomPercent(scale)).toBe(percent);
  });
});

describe('gestures', () => {
  const view = { panX: 0, panY: 0, scale: 1.5 };

  it.each([
    ['a pinch takes the whole view', 1, { x: 10, y: 20, zoom: 2.4 }, { panX: 10, panY: 20, scale: 2.4 }],
    ['a change of 0.0011 is a zoom', 1, { x: 10, y: 20, zoom: 1.0011 }, { panX: 10, panY: 20, scale: 1.0011 }],
    ['a change of 0.0009 is only a pan', 1, { x: 10, y: 20, zoom: 1.0009 }, { panX: 10, panY: 20, scale: 1.5 }],
    ['an unchanged zoom keeps the stored scale', 2.4, { x: -5, y: 3, zoom: 2.4 }, { panX: -5, panY: 3, scale: 1.5 }],
  ])('%s', (_, previous, reported, expected) => {
    expect(gestureView(view, previous, reported)).toEqual(expected);
  });
});
