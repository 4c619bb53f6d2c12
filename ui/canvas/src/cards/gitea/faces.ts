// What the dispatch board draws: the issue columns in front, the Gitea card on its back.
import type { CardFaces } from '../../document/cardKinds.ts';
import { BoardBack } from './BoardBack.tsx';
import { BoardBody, BoardExtra, BoardTitle } from './BoardBody.tsx';

export const giteaBoardFaces: CardFaces = { body: BoardBody, back: BoardBack, title: BoardTitle, extra: BoardExtra };
