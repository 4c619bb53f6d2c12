import { describe, expect, it } from 'vitest';
import { cardRects, mappedCards, navigatorMap, viewForClick, viewForDrag, visibleRegion } from '../../src/geometry/navigator.ts';
import { card } from './fixtures.ts';

const navigator = card('minimap-persistent', 10, 10, 250, 180, { type: 'minimap', pinned: true, layer: 9 });
const mapSize = { width: 200, height: 120 };
const none = new Map<string, { x: number; y: number }>();
// with 60 around them, a and b span (−60, −60) to (740, 340): 800 × 400, so k = 0.25, centred
// vertically: the board origin is at map (15, 25)
const a = card('a', 0, 0, 100, 100, { type: 'terminal' });
const b = card('b', 580, 180, 100, 100, { type: 'gwk-pulse' });

describe('what the map shows', () => {
  it('shows the default box and no card with only the navigator', () => {
    const mapped = mappedCards([navigator], none);
    expect(mapped).toEqual([]);
    // 1600 × 1200 into 200 × 120: k = 0.1, centred across
    expect(navigatorMap(mapped, mapSize)).toEqual({ box: { x: -200, y: -200, width: 1600, height: 1200 }, k: 0.1, offset: { x: 40, y: 20 } });
  });

  it('maps unpinned cards of known kinds, in their colours', () => {
    const cards = [a, navigator, card('pinned', 0, 0, 100, 100, { pinned: true }), card('x', 9000, 0, 100, 100, { type: 'zonvick' }), b];
    const mapped = mappedCards(cards, none);
    const map = navigatorMap(mapped, mapSize);
    expect(map).toEqual({ box: { x: -60, y: -60, width: 800, height: 400 }, k: 0.25, offset: { x: 15, y: 25 } });
    expect(cardRects(map, mapped)).toEqual([
      { id: 'a', color: '--color-info', x: 15, y: 25, width: 25, height: 25 },
      { id: 'b', color: '--color-break', x: 160, y: 70, width: 25, height: 25 },
    ]);
  });

  it('draws a dragged card at its live place, and the box follows it', () => {
    const mapped = mappedCards([a, b], new Map([['b', { x: 600, y: 180 }]]));
    expect(mapped[1]).toMatchObject({ x: 600, y: 180 });
    expect(navigatorMap(mapped, mapSize).box).toEqual({ x: -60, y: -60, width: 820, height: 400 });
  });

  it('keeps a tiny card 3 px each way', () => {
    const mapped = [a, b, card('dot', 0, 0, 8, 4)];
    expect(cardRects(navigatorMap(mapped, mapSize), mapped)[2]).toMatchObject({ width: 3, height: 3 });
  });
});

describe('the visible region and the view', () => {
  const map = navigatorMap([a, b], mapSize);
  // a window 1000 × 456 leaves the board 1000 × 400
  const window = { width: 1000, height: 456 };

  it.each([
    ['at scale 1', { panX: 40, panY: 40, scale: 1 }, window, { x: 5, y: 15, width: 250, height: 100 }],
    ['zoomed in', { panX: -400, panY: 0, scale: 2 }, window, { x: 65, y: 25, width: 125, height: 50 }],
    ['at least 4 px each way', { panX: 0, panY: 0, scale: 1 }, { width: 10, height: 60 }, { x: 15, y: 25, width: 4, height: 4 }],
  ])('is the board area %s', (_, view, win, region) => {
    expect(visibleRegion(map, view, win)).toEqual(region);
  });

  it('centres the view on the board point clicked', () => {
    // map (115, 75) is board (400, 200); at scale 2 that point goes to the middle of 1000 × 400
    expect(viewForClick(map, { panX: 40, panY: 40, scale: 2 }, window, { x: 115, y: 75 })).toEqual({ panX: -300, panY: -200, scale: 2 });
  });

  it('pans the other way when the region is dragged, by the map scale', () => {
    expect(viewForDrag(map.k, { panX: 40, panY: 40, scale: 2 }, 10, -5)).toEqual({ panX: -40, panY: 80, scale: 2 });
  });
});
