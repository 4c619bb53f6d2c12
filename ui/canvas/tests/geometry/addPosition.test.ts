import { expect, it } from 'vitest';
import { addPosition } from '../../src/geometry/addPosition.ts';

it.each([
  // centre of the board at (600 − 40, 400 − 40) less the offset
  ['the default area', { panX: 40, panY: 40, scale: 1 }, null, { x: 320, y: 240 }, { x: 240, y: 120 }],
  ['a laid-out area', { panX: 0, panY: 0, scale: 1 }, { width: 1000, height: 600 }, { x: 200, y: 180 }, { x: 300, y: 120 }],
  // −100 / 0.5 + 500 / 0.5 − 80 = 720; −50 / 0.5 + 300 / 0.5 − 160 = 340
  ['zoomed out', { panX: 100, panY: 50, scale: 0.5 }, { width: 1000, height: 600 }, { x: 80, y: 160 }, { x: 720, y: 340 }],
  // 100 + 250 − 80 = 270 → 280; 150 − 160 = −10 → 0: halves round up, on both sides of 0
  ['zoomed in, rounded to the grid', { panX: -200, panY: 0, scale: 2 }, { width: 1000, height: 600 }, { x: 80, y: 160 }, { x: 280, y: 0 }],
])('%s', (_, view, area, offset, place) => {
  expect(addPosition(view, area, offset)).toEqual(place);
});
