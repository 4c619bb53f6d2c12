// The card's title: the blueprint's own name once a check has read one.
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { useBlueprintRun } from './useBlueprintRun.ts';

export function BlueprintTitle({ card }: CardBodyProps) {
  const { graph } = useBlueprintRun(card);
  return <>{graph?.recipe_name || card.name || 'Blueprint'}</>;
}
