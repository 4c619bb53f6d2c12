// The document operations the board calls, out of all that the document's state holder offers.
import type { CanvasOps } from '../document/useCanvasDocument.ts';

export type CardOps = Pick<CanvasOps, 'focusCard' | 'closeCard' | 'moveCard' | 'resizeCard' | 'flipCard' | 'pinCard' | 'unpinCard'>;

export type BoardOps = CardOps & Pick<CanvasOps, 'setLayer' | 'addWire' | 'removeWire' | 'setView'>;
