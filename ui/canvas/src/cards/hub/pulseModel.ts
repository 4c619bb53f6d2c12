// The pulse card's figures, apart from the drawing: the window's events and lanes, the canvas's
// heights, where each dot goes in its lane, and the events-per-second bins with their slow scale.
import { timestampOf, type HubEvent } from '../../hub/HubEventStore.ts';
import { laneKey, laneLabel, typeStyle } from './eventTypes.ts';

export const pulseWindows = [
  { label: '1m', ms: 60_000 },
  { label: '3m', ms: 180_000 },
  { label: '5m', ms: 300_000 },
  { label: '10m', ms: 600_000 },
] as const;
export type PulseWindow = (typeof pulseWindows)[number];
export const startWindow: PulseWindow = pulseWindows[1];

export const margin = { left: 10, right: 20, top: 8, bottom: 24 };
export const singleLaneHeight = 40;
export const laneHeight = 28;
export const laneGap = 4;
export const labelColumn = 90;
export const chartGap = 8;
export const rateHeight = 80;
export const rateWindowMs = 15_000;
export const rateBinMs = 250;
export const rateBinCount = rateWindowMs / rateBinMs;
export const rateRefreshMs = 200;
export const frameIntervalMs = 33;
export const hoverRadius = 20;

export interface Lane {
  key: string;
  label: string;
}

export const windowEvents = (events: readonly HubEvent[], now: number, durationMs: number) =>
  events.filter((e) => timestampOf(e) > now - durationMs);

// One lane per key, ordered by when each key's first event (in list order) happened.
export function lanesOf(events: readonly HubEvent[]): Lane[] {
  const first = new Map<string, { lane: Lane; at: number }>();
  for (const event of events) {
    const key = laneKey(event);
    if (!first.has(key)) first.set(key, { lane: { key, label: laneLabel(event) }, at: timestampOf(event) });
  }
  return [...first.values()].sort((a, b) => a.at - b.at).map((f) => f.lane);
}

export const legendOf = (events: readonly HubEvent[]) => [...new Set(events.map((e) => e.hook_event_type))];

export const isMultiLane = (lanes: number) => lanes >= 2;

export const timelineHeight = (lanes: number) =>
  isMultiLane(lanes) ? margin.top + lanes * (laneHeight + laneGap) - laneGap + margin.bottom : singleLaneHeight;

export const canvasHeight = (lanes: number) => timelineHeight(lanes) + chartGap + rateHeight + margin.bottom;

export function plotRange(width: number, lanes: number) {
  const x0 = isMultiLane(lanes) ? labelColumn + margin.left : margin.left + 20;
  return { x0, x1: width - margin.right };
}

export const timeX = (t: number, now: number, durationMs: number, x0: number, x1: number) =>
  x0 + ((t - (now - durationMs)) / durationMs) * (x1 - x0);

// Dots that would overlap step right of the first one they crowd, one dot width further each.
export function stackedXs(xs: readonly number[], radii: readonly number[]): number[] {
  const stacks: { base: number; count: number }[] = [];
  return xs.map((x, i) => {
    const step = 2 * radii[i]! + 2;
    const stack = stacks.find((s) => Math.abs(s.base - x) < step);
    if (!stack) {
      stacks.push({ base: x, count: 0 });
      return x;
    }
    stack.count += 1;
    return x + stack.count * step;
  });
}

export interface PlacedDot {
  x: number;
  top: number;
  height: number;
  radius: number;
  event: HubEvent;
}

// One lane's dots, oldest first, on its centre line.
export function laneDots(events: readonly HubEvent[], centre: number, xOf: (t: number) => number): PlacedDot[] {
  const sorted = [...events].sort((a, b) => timestampOf(a) - timestampOf(b));
  const radii = sorted.map((e) => typeStyle(e.hook_event_type).radius);
  const xs = stackedXs(
    sorted.map((e) => xOf(timestampOf(e))),
    radii,
  );
  return sorted.map((event, i) => ({ x: xs[i]!, top: centre - radii[i]!, height: 2 * radii[i]!, radius: radii[i]!, event }));
}

// The dot nearest the pointer within the hover radius; inside a dot's height only the horizontal
// distance counts.
export function pickDot(dots: readonly PlacedDot[], px: number, py: number): PlacedDot | null {
  let best: PlacedDot | null = null;
  let bestDistance = hoverRadius;
  for (const dot of dots) {
    const dy = py < dot.top ? dot.top - py : py > dot.top + dot.height ? py - dot.top - dot.height : 0;
    const distance = Math.hypot(px - dot.x, dy);
    if (distance < bestDistance) {
      best = dot;
      bestDistance = distance;
    }
  }
  return best;
}

// Events per second in each 250-ms bin of the last 15 s.
export function rateBins(events: readonly HubEvent[], now: number): number[] {
  const counts = new Array<number>(rateBinCount).fill(0);
  const start = now - rateWindowMs;
  for (const event of events) {
    const t = timestampOf(event);
    if (t < start) continue;
    counts[Math.min(rateBinCount - 1, Math.floor((t - start) / rateBinMs))]! += 1;
  }
  return counts.map((c) => c / (rateBinMs / 1000));
}

// The scale rises at once to a new peak and falls 3 % of the way at each refresh.
export function nextScale(previous: number, bins: readonly number[]): number {
  const peak = Math.max(...bins, 1);
  return Math.max(1, peak >= previous ? peak : previous * 0.97 + peak * 0.03);
}

const smoothing = [0.1, 0.2, 0.4, 0.2, 0.1];

export const smoothed = (bins: readonly number[]) =>
  bins.map((_, i) => {
    let sum = 0;
    let weights = 0;
    smoothing.forEach((w, k) => {
      const j = i + k - 2;
      if (j < 0 || j >= bins.length) return;
      sum += bins[j]! * w;
      weights += w;
    });
    return sum / weights;
  });

export function axisLabel(durationMs: number, fraction: number): string {
  const seconds = Math.round((durationMs * (1 - fraction)) / 1000);
  return seconds === 0 ? 'now' : `${seconds}s`;
}
