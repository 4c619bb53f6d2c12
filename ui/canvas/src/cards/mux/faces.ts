// What the mux card draws inside its frame.
import type { CardFaces } from '../../document/cardKinds.ts';

export const muxFaces: CardFaces = {};
