// The pulse card's figures: window, lanes, heights, the stacking of dots, hovering, and the rate
// bins with their slowly falling scale.
import { describe, expect, it } from 'vitest';
import {
  axisLabel,
  canvasHeight,
  laneDots,
  lanesOf,
  nextScale,
  pickDot,
  plotRange,
  rateBins,
  smoothed,
  stackedXs,
  timelineHeight,
  windowEvents,
} from '../../../src/cards/hub/pulseModel.ts';
import { hubEvent } from './events.ts';

const now = 1_000_000;

describe('window and lanes', () => {
  it('keeps events later than the window start; one without a timestamp never shows', () => {
    const events = [hubEvent({ timestamp: now - 60_000 }), hubEvent({ timestamp: now - 59_999 }), hubEvent({ timestamp: undefined })];
    expect(windowEvents(events, now, 60_000)).toEqual([events[1]]);
  });

  it('orders lanes by the time of each key first met in list order', () => {
    const events = [
      hubEvent({ session_id: 'bbbbbbbb', timestamp: 50 }),
      hubEvent({ session_id: 'aaaaaaaa', agent_id: 'x', agent_type: 'helper', timestamp: 20 }),
      hubEvent({ session_id: 'bbbbbbbb', timestamp: 10 }),
    ];
    expect(lanesOf(events)).toEqual([
      { key: 'aaaaaaaa:x', label: 'helper (x)' },
      { key: 'bbbbbbbb:parent', label: 'lead (bbbbbbbb)' },
    ]);
  });
});

describe('heights and plot range', () => {
  it.each([
    { lanes: 0, timeline: 40, canvas: 152, x0: 30 },
    { lanes: 1, timeline: 40, canvas: 152, x0: 30 },
    { lanes: 2, timeline: 92, canvas: 204, x0: 100 },
    { lanes: 3, timeline: 124, canvas: 236, x0: 100 },
  ])('$lanes lanes', ({ lanes, timeline, canvas, x0 }) => {
    expect(timelineHeight(lanes)).toBe(timeline);
    expect(canvasHeight(lanes)).toBe(canvas);
    expect(plotRange(500, lanes)).toEqual({ x0, x1: 480 });
  });
});

describe('stacking', () => {
  it.each([
    { name: 'apart', xs: [10, 20], radii: [2.5, 2.5], placed: [10, 20] },
    { name: 'two at one instant go side by side', xs: [10, 10], radii: [2.5, 2.5], placed: [10, 17] },
    { name: 'a third steps one further', xs: [10, 10, 11], radii: [2.5, 2.5, 2.5], placed: [10, 17, 25] },
    { name: 'just out of reach starts a stack', xs: [10, 17], radii: [2.5, 2.5], placed: [10, 17] },
    { name: 'the crowding dot measures with its own radius', xs: [10, 18], radii: [2.5, 4.5], placed: [10, 29] },
  ])('$name', ({ xs, radii, placed }) => {
    expect(stackedXs(xs, radii)).toEqual(placed);
  });

  it('sorts a lane by time and picks the nearest dot within 20 px', () => {
    const late = hubEvent({ timestamp: 200, hook_event_type: 'Stop' });
    const early = hubEvent({ timestamp: 100 });
    const dots = laneDots([late, early], 20, (t) => t);
    expect(dots.map((d) => [d.x, d.top, d.height])).toEqual([
      [100, 17.5, 5],
      [200, 15.5, 9],
    ]);
    expect(pickDot(dots, 190, 20)?.event).toBe(late);
    expect(pickDot(dots, 100, 40)?.event).toBe(early);
    expect(pickDot(dots, 150, 60)).toBeNull();
  });
});

describe('rate', () => {
  it('counts the last 15 s into 60 bins of events per second', () => {
    const at = (t: number) => hubEvent({ timestamp: t });
    const bins = rateBins([at(now - 15_001), at(now - 15_000), at(now - 14_751), at(now), at(now + 5_000)], now);
    expect(bins).toHaveLength(60);
    expect(bins[0]).toBe(8);
    expect(bins[59]).toBe(8);
    expect(bins.reduce((a, b) => a + b, 0)).toBe(16);
  });

  it('rises to a burst at once and falls 3 % of the way per step toward a peak of at least 1', () => {
    const flat = (peak: number) => [peak];
    let scale = nextScale(1, flat(40));
    expect(scale).toBe(40);
    scale = nextScale(scale, flat(0));
    expect(scale).toBeCloseTo(40 * 0.97 + 0.03, 10);
    scale = nextScale(scale, flat(2));
    expect(scale).toBeCloseTo((40 * 0.97 + 0.03) * 0.97 + 0.06, 10);
    expect(nextScale(1, flat(0))).toBe(1);
  });

  it('smooths with weights that are cut at the ends', () => {
    const expected = [(10 * 0.4) / 0.7, (10 * 0.2) / 0.9, 1, 0, 0];
    smoothed([10, 0, 0, 0, 0]).forEach((v, i) => expect(v).toBeCloseTo(expected[i]!, 10));
  });

  it('labels the axis in seconds back, and now', () => {
    expect([0, 0.2, 1].map((f) => axisLabel(180_000, f))).toEqual(['180s', '144s', 'now']);
  });
});
