// Card layers: which one a card is on and what the control bar calls it.
//
// export const defaultLayer = 2
// export function layerOf(card): number — the stored layer, 2 when absent
// export const layerLimits: { min: 1, max: 9 } — the layers the control bar sets
// export function drawnLayer(card): number — the container a card is drawn in, 0..9
// export function layerName(n): string
// export function controlLayer(card | undefined): number — the layer the control bar shows
import type { CardRecord } from '../document/types.ts';

export const defaultLayer = 2;
export const layerLimits = { min: 1, max: 9 } as const;

export const layerOf = (card: Pick<CardRecord, 'layer'>): number => card.layer ?? defaultLayer;

// A stored layer out of range (an edited file) is drawn on the nearest real one, so that a layer
// of 1e6 cannot ask for a million containers.
export function drawnLayer(card: Pick<CardRecord, 'layer'>): number {
  const layer = layerOf(card);
  if (!Number.isFinite(layer)) return defaultLayer;
  return Math.min(layerLimits.max, Math.max(0, Math.round(layer)));
}

const names = ['Ground', 'Below', 'Default', 'Above', 'Sky'];

export const layerName = (n: number): string => names[n] ?? `Layer ${n}`;

// Pinned cards have no layer among the others; the bar then shows the default.
export const controlLayer = (focused: CardRecord | undefined): number =>
  focused && focused.pinned !== true ? drawnLayer(focused) : defaultLayer;
