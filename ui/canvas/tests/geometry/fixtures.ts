import type { CardRecord, WireRecord } from '../../src/document/types.ts';

// A card record with only what geometry looks at worth naming; the rest is a blank card's.
export function card(id: string, x: number, y: number, width = 100, height = 100, extra: Partial<CardRecord> = {}): CardRecord {
  return {
    id,
    type: 'todo',
    x,
    y,
    width,
    height,
    name: id,
    projectId: '',
    tags: [],
    flipped: false,
    modules: { neurovel: false, murmelle: false, lockmere: false, gwk: false, tasperune: false, quillomar: false },
    ...extra,
  };
}

export function wire(fromCardId: string, toCardId: string, fromPort = 'stdout', toPort = 'project-in'): WireRecord {
  return { id: [fromCardId, fromPort, toCardId, toPort].join('-'), fromCardId, fromPort, toCardId, toPort };
}
