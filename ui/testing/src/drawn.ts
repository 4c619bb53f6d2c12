// What a person sees of an element: shown, with a box of some size that lies inside its card,
// panel or window, give or take a pixel of rounding. A list of no height still passes every DOM
// query; it fails here.
import type { Locator } from 'playwright-core';
import { expect } from 'vitest';

const rounding = 1;

// Answers the element's box.
export async function expectDrawnInside(element: Locator, container: Locator) {
  expect(await element.isVisible(), 'shown').toBe(true);
  const box = await element.boundingBox();
  const outer = await container.boundingBox();
  if (!box || !outer) throw new Error('not laid out');
  expect(box.width, 'a box of some width').toBeGreaterThan(0);
  expect(box.height, 'a box of some height').toBeGreaterThan(0);
  const inside =
    box.x >= outer.x - rounding &&
    box.y >= outer.y - rounding &&
    box.x + box.width <= outer.x + outer.width + rounding &&
    box.y + box.height <= outer.y + outer.height + rounding;
  expect(inside, `${JSON.stringify(box)} inside ${JSON.stringify(outer)}`).toBe(true);
  return box;
}
