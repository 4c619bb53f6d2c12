// What the terminal card draws inside its frame.
import type { CardFaces } from '../../document/cardKinds.ts';

export const terminalFaces: CardFaces = {};
