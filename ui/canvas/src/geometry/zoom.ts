// The board's zoom. Pinching reaches further than the buttons and presets, which keep to a
// range where every card stays usable.
//
// export const gestureZoom, buttonZoom: { min, max } — the two ranges
// export const zoomStep = 1.1 — "Zoom in" multiplies by it, "Zoom out" divides
// export const zoomPresets — the presets in percent
// export function zoomTo(view, z, area): CanvasView — z within the button range, about the
//   centre of the board area (600, 400 before it is laid out)
// export function zoomBy(view, factor, area): CanvasView
// export function zoomPercent(scale): number — the level shown, a whole percent
// export function gestureView(view, previousZoom, reported): CanvasView — what a gesture report
//   makes of the view
import type { CanvasView, Size } from '../document/types.ts';
import { areaOrDefault } from './area.ts';

export interface ZoomRange {
  min: number;
  max: number;
}

export const gestureZoom: Readonly<ZoomRange> = { min: 0.1, max: 2.5 };
export const buttonZoom: Readonly<ZoomRange> = { min: 0.2, max: 2.0 };
export const zoomStep = 1.1;
export const zoomPresets: readonly number[] = [25, 50, 75, 100, 125, 150, 200];

const clamp = (z: number, { min, max }: ZoomRange) => Math.min(max, Math.max(min, z));

export function zoomTo(view: CanvasView, z: number, area: Size | null): CanvasView {
  const scale = clamp(z, buttonZoom);
  // A view without a usable scale has no point to keep still: only the zoom changes.
  if (!(view.scale > 0) || !Number.isFinite(view.scale)) return { ...view, scale };
  const { width, height } = areaOrDefault(area);
  const cx = width / 2;
  const cy = height / 2;
  const r = scale / view.scale;
  return { panX: cx - (cx - view.panX) * r, panY: cy - (cy - view.panY) * r, scale };
}

export const zoomBy = (view: CanvasView, factor: number, area: Size | null): CanvasView =>
  zoomTo(view, view.scale * factor, area);

export const zoomPercent = (scale: number): number => Math.round(scale * 100);

// The library reports every gesture with a zoom that wobbles slightly while only panning; taking
// it would drift the stored scale, so a pan keeps the stored one.
export function gestureView(
  view: CanvasView,
  previousZoom: number,
  reported: { x: number; y: number; zoom: number },
): CanvasView {
  const zoomed = Math.abs(reported.zoom - previousZoom) > 0.001;
  return { panX: reported.x, panY: reported.y, scale: zoomed ? reported.zoom : view.scale };
}
