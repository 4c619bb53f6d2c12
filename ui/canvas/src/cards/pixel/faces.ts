// What the pixel agents card draws: the office in its body, the status text in its title bar.
import type { CardFaces } from '../../document/cardKinds.ts';
import { PixelAgentsBody, PixelAgentsExtra } from './PixelAgentsCard.tsx';

export const pixelFaces: CardFaces = { body: PixelAgentsBody, extra: PixelAgentsExtra };
