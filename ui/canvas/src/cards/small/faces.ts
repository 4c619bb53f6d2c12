// What the notes, timer, to-do and project-browser cards draw inside their frames.
import type { CardFaces } from '../../document/cardKinds.ts';

export const notesFaces: CardFaces = {};
export const timerFaces: CardFaces = {};
export const todoFaces: CardFaces = {};
export const projectBrowserFaces: CardFaces = {};
