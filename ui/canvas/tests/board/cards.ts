import { vi } from 'vitest';
import type { BoardOps } from '../../src/board/boardOps.ts';
import type { CardRecord } from '../../src/document/types.ts';

// A card of the given kind with a frame worth naming; the rest is a fresh card's.
export const cardOf = (type: string, frame: Partial<CardRecord> = {}): CardRecord => ({
  id: 'c1',
  type,
  x: 100,
  y: 200,
  width: 640,
  height: 480,
  name: 'shell 1',
  projectId: '',
  tags: [],
  flipped: false,
  modules: { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false },
  ...frame,
});

// The board's operations, each recording its calls.
export const recordingOps = () =>
  ({
    focusCard: vi.fn(),
    closeCard: vi.fn(),
    moveCard: vi.fn(),
    resizeCard: vi.fn(),
    flipCard: vi.fn(),
    pinCard: vi.fn(),
    unpinCard: vi.fn(),
    setLayer: vi.fn(),
    addWire: vi.fn(),
    removeWire: vi.fn(),
    setView: vi.fn(),
  }) satisfies BoardOps;
