// What the dispatch card draws: goals, approvals, pool and tasks in front, VM Controls on its back.
import type { CardFaces } from '../../document/cardKinds.ts';
import { DrovelBack } from './DrovelBack.tsx';
import { DrovelBody, DrovelExtra, DrovelTitle } from './DrovelBody.tsx';

export const drovelFaces: CardFaces = { body: DrovelBody, back: DrovelBack, title: DrovelTitle, extra: DrovelExtra };
