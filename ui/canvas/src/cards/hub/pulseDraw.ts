// One frame of the pulse card's canvas: the timeline with its lanes and dots, the time axis, and
// the events-per-second trace below it. Answers the dots drawn, for hovering.
import type { HubEvent } from '../../hub/HubEventStore.ts';
import { laneKey, paletteColor, typeStyle } from './eventTypes.ts';
import {
  axisLabel,
  chartGap,
  isMultiLane,
  laneDots,
  laneGap,
  laneHeight,
  margin,
  plotRange,
  rateHeight,
  singleLaneHeight,
  smoothed,
  timeX,
  timelineHeight,
  type Lane,
  type PlacedDot,
} from './pulseModel.ts';

export interface PulseFrame {
  width: number;
  now: number;
  durationMs: number;
  events: readonly HubEvent[];
  lanes: readonly Lane[];
  bins: readonly number[];
  scale: number;
  // A style value as the canvas takes it.
  color(value: string): string;
}

const axisColor = '#cbd5e1';
const neon = '#39ff14';
const fractions = [0, 0.2, 0.4, 0.6, 0.8, 1];
const rateLabels = ['15s', '12s', '9s', '6s', '3s', 'now'];

function withAlpha(ctx: CanvasRenderingContext2D, alpha: number, draw: () => void) {
  ctx.globalAlpha = alpha;
  draw();
  ctx.globalAlpha = 1;
}

function drawLane(
  ctx: CanvasRenderingContext2D,
  f: PulseFrame,
  events: readonly HubEvent[],
  top: number,
  height: number,
  x0: number,
  x1: number,
) {
  const centre = top + height / 2;
  withAlpha(ctx, 0.4, () => {
    ctx.strokeStyle = axisColor;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(x0, centre);
    ctx.lineTo(x1, centre);
    ctx.stroke();
  });
  const dots = laneDots(events, centre, (t) => timeX(t, f.now, f.durationMs, x0, x1));
  withAlpha(ctx, 0.9, () => {
    for (const dot of dots) {
      ctx.fillStyle = f.color(typeStyle(dot.event.hook_event_type).color);
      ctx.beginPath();
      ctx.arc(dot.x, centre, dot.radius, 0, 2 * Math.PI);
      ctx.fill();
    }
  });
  return dots;
}

function drawAxis(ctx: CanvasRenderingContext2D, f: PulseFrame, y: number, x0: number, x1: number) {
  ctx.font = '10px monospace';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const fraction of fractions) {
    const x = x0 + fraction * (x1 - x0);
    withAlpha(ctx, 0.3, () => {
      ctx.strokeStyle = axisColor;
      ctx.beginPath();
      ctx.moveTo(x, y - 2);
      ctx.lineTo(x, y + 2);
      ctx.stroke();
    });
    ctx.fillStyle = 'rgba(148, 163, 184, 0.6)';
    ctx.fillText(axisLabel(f.durationMs, fraction), x, y + 6);
  }
}

function drawTimeline(ctx: CanvasRenderingContext2D, f: PulseFrame, x0: number, x1: number): PlacedDot[] {
  const lanes = f.lanes.length;
  ctx.fillStyle = 'rgba(0, 0, 0, 0.25)';
  ctx.fillRect(0, 0, f.width, timelineHeight(lanes));
  if (!isMultiLane(lanes)) {
    const dots = drawLane(ctx, f, f.events, margin.top, singleLaneHeight - margin.top - margin.bottom, x0, x1);
    drawAxis(ctx, f, margin.top + 8, x0, x1);
    return dots;
  }
  const dots: PlacedDot[] = [];
  f.lanes.forEach((lane, i) => {
    const top = margin.top + i * (laneHeight + laneGap);
    const color = f.color(paletteColor(lane.key));
    ctx.fillStyle = i % 2 === 0 ? 'rgba(148, 163, 184, 0.02)' : 'rgba(148, 163, 184, 0.05)';
    ctx.fillRect(x0, top, x1 - x0, laneHeight);
    withAlpha(ctx, 0.7, () => {
      ctx.fillStyle = color;
      ctx.fillRect(10, top + 8, 2, 12);
    });
    withAlpha(ctx, 0.9, () => {
      ctx.fillStyle = color;
      ctx.font = '9px monospace';
      ctx.textAlign = 'left';
      ctx.textBaseline = 'middle';
      ctx.fillText(lane.label, 16, top + 14);
    });
    const own = f.events.filter((e) => laneKey(e) === lane.key);
    dots.push(...drawLane(ctx, f, own, top, laneHeight, x0, x1));
  });
  drawAxis(ctx, f, margin.top + (lanes - 1) * (laneHeight + laneGap) + laneHeight, x0, x1);
  return dots;
}

function drawRate(ctx: CanvasRenderingContext2D, f: PulseFrame, x0: number, x1: number) {
  const yt = timelineHeight(f.lanes.length) + chartGap;
  const yb = yt + rateHeight;
  ctx.fillStyle = 'rgb(2, 5, 2)';
  ctx.fillRect(0, yt, f.width, rateHeight);
  ctx.fillStyle = 'rgba(0, 0, 0, 0.22)';
  for (let y = yt; y < yb; y += 2) ctx.fillRect(0, y, f.width, 1);
  ctx.strokeStyle = 'rgba(0, 255, 65, 0.07)';
  ctx.lineWidth = 1;
  for (const part of [0.25, 0.5, 0.75]) {
    ctx.beginPath();
    ctx.moveTo(x0, yb - part * rateHeight);
    ctx.lineTo(x1, yb - part * rateHeight);
    ctx.stroke();
  }
  const values = smoothed(f.bins);
  const n = values.length;
  if (n > 1) {
    const points = values.map((v, i) => ({ x: x0 + (i / (n - 1)) * (x1 - x0), y: yb - 4 - (v / f.scale) * 66 }));
    ctx.beginPath();
    ctx.moveTo(points[0]!.x, points[0]!.y);
    for (let i = 0; i < n - 1; i++) {
      const p = points[i]!;
      const q = points[i + 1]!;
      ctx.quadraticCurveTo(p.x, p.y, (p.x + q.x) / 2, (p.y + q.y) / 2);
    }
    const last = points[n - 1]!;
    ctx.lineTo(last.x, last.y);
    ctx.strokeStyle = neon;
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    for (const [width, alpha] of [[12, 0.04], [4, 0.18], [1.5, 1]] as const) {
      ctx.lineWidth = width;
      withAlpha(ctx, alpha, () => ctx.stroke());
    }
    ctx.fillStyle = neon;
    withAlpha(ctx, 0.25, () => {
      ctx.beginPath();
      ctx.arc(last.x, last.y, 7, 0, 2 * Math.PI);
      ctx.fill();
    });
    ctx.beginPath();
    ctx.arc(last.x, last.y, 2.5, 0, 2 * Math.PI);
    ctx.fill();
  }
  ctx.font = '9px monospace';
  ctx.textBaseline = 'top';
  ctx.fillStyle = 'rgba(0, 255, 65, 0.3)';
  ctx.textAlign = 'left';
  ctx.fillText('EVT/SEC', x0, yt + 4);
  ctx.textAlign = 'right';
  ctx.fillText(`pk ${f.scale.toFixed(1)}`, x1, yt + 4);
  ctx.fillStyle = 'rgba(0, 255, 65, 0.2)';
  ctx.textAlign = 'center';
  fractions.forEach((fraction, i) => ctx.fillText(rateLabels[i]!, x0 + fraction * (x1 - x0), yb + 4));
}

export function drawPulse(ctx: CanvasRenderingContext2D, f: PulseFrame): PlacedDot[] {
  const { x0, x1 } = plotRange(f.width, f.lanes.length);
  const dots = drawTimeline(ctx, f, x0, x1);
  drawRate(ctx, f, x0, x1);
  return dots;
}
