// What the mux card draws inside its frame: the card frame's plain title, no renaming.
import type { CardFaces } from '../../document/cardKinds.ts';
import { MuxBack } from './MuxBack.tsx';
import { MuxBody } from './MuxBody.tsx';

export const muxFaces: CardFaces = { body: MuxBody, back: MuxBack };
