// The blueprint's text as it is, and what the last check found wrong with it.
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { recipeOf } from './useBlueprintRun.ts';

export const exampleRecipe = [
  'version: 1',
  'name: My Pipeline',
  '',
  'nodes:',
  '  - id: clean',
  '    type: shell',
  '    name: Clean',
  '    run: rm -rf dist/',
  '',
  '  - id: build',
  '    type: shell',
  '    name: Build',
  '    run: npm run build',
  '    depends_on: [clean]',
].join('\n');

export function YamlView({ card, error }: { card: CardRecord; error: string | null }) {
  const { ops } = useCanvasServices();
  return (
    <div className="bp-yaml">
      <textarea
        className="bp-yaml-text"
        aria-label="Blueprint YAML"
        value={recipeOf(card)}
        placeholder={exampleRecipe}
        spellCheck={false}
        wrap="off"
        onChange={(e) => ops.setRecipe(card.id, e.target.value)}
      />
      {error !== null && <pre className="bp-yaml-error">{error}</pre>}
    </div>
  );
}
