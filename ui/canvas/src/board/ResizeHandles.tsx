// The grips along a card's edges and corners, by the kind's resize variant.
import type { PointerEvent } from 'react';
import type { ResizeVariant } from '../document/cardKinds.ts';
import { allEdges, type Edge } from './resizeFrame.ts';

const edgesOf: Record<ResizeVariant, readonly Edge[]> = {
  handles: allEdges,
  corner: ['se'],
  none: [],
};

export function ResizeHandles({ variant, onPress }: { variant: ResizeVariant; onPress(edge: Edge, e: PointerEvent): void }) {
  return edgesOf[variant].map((edge) => (
    <div key={edge} className={`resize-handle resize-${edge}`} data-edge={edge} onPointerDown={(e) => onPress(edge, e)} />
  ));
}
