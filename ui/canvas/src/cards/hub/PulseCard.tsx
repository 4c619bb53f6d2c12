// The pulse card: the hub's recent events as dots on a timeline, one lane per agent, above an
// events-per-second trace. The chosen window lives in the body; the title bar's buttons reach it
// through a view channel, and the back reads it the same way.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { timestampOf, type HubEvent } from '../../hub/HubEventStore.ts';
import { useHubEvents } from '../../hub/useHubEvents.tsx';
import { stopPress } from '../terminal/stopPress.ts';
import { createViewChannel } from '../viewChannel.ts';
import { laneKey, resolveColor, tint, typeStyle } from './eventTypes.ts';
import { ConnectionDot, HubBack } from './HubCardParts.tsx';
import { drawPulse } from './pulseDraw.ts';
import {
  canvasHeight,
  frameIntervalMs,
  lanesOf,
  legendOf,
  nextScale,
  pickDot,
  pulseWindows,
  rateBinCount,
  rateBins,
  rateRefreshMs,
  startWindow,
  windowEvents,
  type PlacedDot,
  type PulseWindow,
} from './pulseModel.ts';

interface WindowChoice {
  window: PulseWindow;
  choose(w: PulseWindow): void;
}
const windowChannel = createViewChannel<WindowChoice>();

interface Tooltip {
  x: number;
  y: number;
  text: string;
}

function tooltipText(event: HubEvent, now: number): string {
  const tool = event.payload.tool;
  const age = Math.round((now - timestampOf(event)) / 1000);
  const toolPart = typeof tool === 'string' ? ` → ${tool}` : '';
  return `${typeStyle(event.hook_event_type).emoji} ${event.hook_event_type}${toolPart} • ${laneKey(event)} (${age}s ago)`;
}

function useWidth(ref: RefObject<HTMLElement | null>) {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    setWidth(el.clientWidth);
    return () => observer.disconnect();
  }, [ref]);
  return width;
}

// Draws at most one frame every 33 ms while the page is visible; the rate bins are recounted at
// most every 200 ms. Answers the dots of the last frame.
function useDrawing(
  canvas: RefObject<HTMLCanvasElement | null>,
  width: number,
  height: number,
  durationMs: number,
  events: readonly HubEvent[],
) {
  const dots = useRef<PlacedDot[]>([]);
  const rate = useRef({ at: -Infinity, bins: new Array<number>(rateBinCount).fill(0), scale: 1 });
  const latest = useRef(events);
  latest.current = events;

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx || width <= 0) return;
    const ratio = window.devicePixelRatio || 1;
    if (el.width !== Math.round(width * ratio) || el.height !== Math.round(height * ratio)) {
      el.width = Math.round(width * ratio);
      el.height = Math.round(height * ratio);
    }
    const style = getComputedStyle(document.documentElement);
    const colors = new Map<string, string>();
    const color = (value: string) => {
      let c = colors.get(value);
      if (c === undefined) colors.set(value, (c = resolveColor(value, style)));
      return c;
    };
    let frame = 0;
    let last = -Infinity;
    const draw = (time: number) => {
      frame = requestAnimationFrame(draw);
      if (time - last < frameIntervalMs) return;
      last = time;
      const now = Date.now();
      const all = latest.current;
      if (now - rate.current.at > rateRefreshMs) {
        const bins = rateBins(all, now);
        rate.current = { at: now, bins, scale: nextScale(rate.current.scale, bins) };
      }
      const shown = windowEvents(all, now, durationMs);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, width, height);
      const { bins, scale } = rate.current;
      dots.current = drawPulse(ctx, { width, now, durationMs, events: shown, lanes: lanesOf(shown), bins, scale, color });
    };
    const start = () => {
      cancelAnimationFrame(frame);
      if (!document.hidden) frame = requestAnimationFrame(draw);
    };
    start();
    document.addEventListener('visibilitychange', start);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('visibilitychange', start);
    };
  }, [canvas, width, height, durationMs]);
  return dots;
}

export function PulseBody({ card, scale }: CardBodyProps) {
  const { events } = useHubEvents();
  const [chosen, choose] = useState<PulseWindow>(startWindow);
  windowChannel.usePublish(card.id, useMemo(() => ({ window: chosen, choose }), [chosen]));
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const width = useWidth(box);
  const shown = useMemo(() => windowEvents(events, Date.now(), chosen.ms), [events, chosen]);
  const lanes = useMemo(() => lanesOf(shown), [shown]);
  const legend = useMemo(() => legendOf(shown), [shown]);
  const height = canvasHeight(lanes.length);
  const dots = useDrawing(canvas, width, height, chosen.ms, events);
  const [tooltip, setTooltip] = useState<Tooltip | null>(null);

  const hover = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    const dot = pickDot(dots.current, (e.clientX - rect.left) / scale, (e.clientY - rect.top) / scale);
    setTooltip(
      dot && {
        x: Math.min(dot.x + 10, width - 240),
        y: Math.max(5, dot.top - 10),
        text: tooltipText(dot.event, Date.now()),
      },
    );
  };

  return (
    <div className="pulse" data-lanes={lanes.length} data-events={shown.length}>
      <div className="pulse-plot" ref={box}>
        <canvas
          ref={canvas}
          className="pulse-canvas"
          style={{ width: '100%', height }}
          onPointerMove={hover}
          onPointerLeave={() => setTooltip(null)}
        />
        {tooltip && (
          <div className="pulse-tooltip" style={{ left: tooltip.x, top: tooltip.y }}>
            {tooltip.text}
          </div>
        )}
      </div>
      <ul className="pulse-legend">
        {legend.map((type) => {
          const { color, emoji } = typeStyle(type);
          return (
            <li key={type} className="pulse-chip" style={{ borderLeftColor: color, background: tint(color, 10) }}>
              {emoji} {type}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export const PulseTitle = () => <>Graphwick</>;

export function PulseExtra({ card }: CardBodyProps) {
  const choice = windowChannel.useValue(card.id);
  return (
    <>
      {choice &&
        pulseWindows.map((w) => (
          <button
            key={w.label}
            type="button"
            className={w === choice.window ? 'pulse-window chosen' : 'pulse-window'}
            aria-pressed={w === choice.window}
            onClick={() => choice.choose(w)}
            {...stopPress}
          >
            {w.label}
          </button>
        ))}
      <ConnectionDot />
    </>
  );
}

export function PulseBack({ card, flip, beginMove }: CardBodyProps) {
  const { events } = useHubEvents();
  const chosen = windowChannel.useValue(card.id)?.window ?? startWindow;
  const shown = windowEvents(events, Date.now(), chosen.ms);
  const figures = [
    { label: 'EVT', value: shown.length },
    { label: 'AGT', value: lanesOf(shown).length },
    { label: 'WIN', value: chosen.label },
  ];
  return <HubBack label="◈ GWK" figures={figures} flip={flip} beginMove={beginMove} />;
}
