// A checked blueprint as the back end's check answers it. The card uses only what it shows; the
// answer is read defensively, so an answer of another shape becomes an error text, not a crash.
import { isStored } from '../../document/stored.ts';

export interface RecipeNode {
  id: string;
  name: string;
  node_type: 'shell' | 'agentic';
  run: string | null;
  depends_on: string[];
}

export interface BlueprintGraph {
  nodes: RecipeNode[];
  topo_order: string[];
  recipe_name: string | null;
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isText);

function readNode(value: unknown): RecipeNode | null {
  if (!isStored(value) || !isText(value.id) || !isText(value.name) || !isTextList(value.depends_on)) return null;
  if (value.run !== null && value.run !== undefined && !isText(value.run)) return null;
  return {
    id: value.id,
    name: value.name,
    node_type: value.node_type === 'agentic' ? 'agentic' : 'shell',
    run: value.run ?? null,
    depends_on: value.depends_on,
  };
}

export function readGraph(value: unknown): BlueprintGraph | null {
  if (!isStored(value) || !Array.isArray(value.nodes) || !isTextList(value.topo_order)) return null;
  const nodes = value.nodes.map(readNode);
  if (nodes.some((node) => node === null)) return null;
  const name = value.recipe_name;
  if (name !== null && name !== undefined && !isText(name)) return null;
  return { nodes: nodes as RecipeNode[], topo_order: value.topo_order, recipe_name: name ?? null };
}
