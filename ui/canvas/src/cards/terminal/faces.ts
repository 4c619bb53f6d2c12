// What the terminal card draws inside its frame.
import type { CardFaces } from '../../document/cardKinds.ts';
import { TerminalBack } from './TerminalBack.tsx';
import { TerminalBody } from './TerminalBody.tsx';
import { TerminalTitle } from './TerminalTitle.tsx';

export const terminalFaces: CardFaces = { body: TerminalBody, back: TerminalBack, title: TerminalTitle };
