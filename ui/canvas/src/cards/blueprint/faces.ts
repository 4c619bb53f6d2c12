// What the blueprint card draws inside its frame.
import type { CardFaces } from '../../document/cardKinds.ts';

export const blueprintFaces: CardFaces = {};
