// The steps of the last check in execution order, with their commands editable in place. Every
// change is an edit of the text; the list follows once the next check has read it.
import { useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardRecord } from '../../document/types.ts';
import { CommandField } from './CommandField.tsx';
import type { BlueprintGraph, RecipeNode } from './graph.ts';
import { addStep, removeStep, setStepCommand } from './recipeEdits.ts';
import { recipeOf } from './useBlueprintRun.ts';

interface Editing {
  id: string;
  initial: string;
}

export function StepsView({ card, graph, running }: { card: CardRecord; graph: BlueprintGraph | null; running: boolean }) {
  const { ops } = useCanvasServices();
  const [editing, setEditing] = useState<Editing | null>(null);
  if (!graph) return <p className="bp-steps-unavailable">Fix YAML errors to use the visual editor</p>;

  const edit = (change: (text: string) => string) => ops.setRecipe(card.id, change(recipeOf(card)));
  const byId = new Map(graph.nodes.map((node) => [node.id, node]));
  const steps = graph.topo_order.map((id) => byId.get(id)).filter((node): node is RecipeNode => node !== undefined);
  const add = () => {
    const n = graph.nodes.length;
    edit((text) => addStep(text, n));
    setEditing({ id: `step${n + 1}`, initial: '' });
  };
  // Leaving the field as it was opened writes nothing, so a command the card did not write (a
  // block of lines, say) stays as it is.
  const finish = (id: string, initial: string) => (text: string | null) => {
    setEditing(null);
    if (text !== null && text !== initial) edit((recipe) => setStepCommand(recipe, id, text));
  };

  return (
    <div className="bp-steps">
      <button type="button" className="card-btn bp-add-step" disabled={running} onClick={add}>
        + Add Step
      </button>
      <ol className="bp-step-list">
        {steps.map((node, i) => (
          <li key={node.id} className="bp-step" data-step-id={node.id}>
            <span className="bp-step-number">{i + 1}.</span>
            <span className="bp-step-grip">≡</span>
            <div className="bp-step-main">
              <span className="bp-step-name">{node.name}</span>
              {editing?.id === node.id ? (
                <CommandField initial={editing.initial} onDone={finish(node.id, editing.initial)} />
              ) : (
                <button
                  type="button"
                  className="card-btn bp-step-command"
                  disabled={running}
                  onClick={() => setEditing({ id: node.id, initial: node.run ?? '' })}
                >
                  {node.node_type === 'agentic' ? '⚡ agentic' : '$ (click to edit)'}
                </button>
              )}
              {node.depends_on.length > 0 && <span className="bp-step-deps">depends on: {node.depends_on.join(', ')}</span>}
            </div>
            <button type="button" className="card-btn bp-step-remove" disabled={running} onClick={() => edit((text) => removeStep(text, node.id))}>
              ×
            </button>
          </li>
        ))}
      </ol>
      {graph.nodes.length === 0 && <p className="bp-steps-empty">No steps yet. Click "+ Add Step" to begin.</p>}
    </div>
  );
}
