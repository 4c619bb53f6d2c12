// What the blueprint card draws inside its frame.
import type { CardFaces } from '../../document/cardKinds.ts';
import { BlueprintBack } from './BlueprintBack.tsx';
import { BlueprintBody } from './BlueprintBody.tsx';
import { BlueprintControls } from './BlueprintControls.tsx';
import { BlueprintTitle } from './BlueprintTitle.tsx';

export const blueprintFaces: CardFaces = {
  body: BlueprintBody,
  back: BlueprintBack,
  title: BlueprintTitle,
  extra: BlueprintControls,
};
