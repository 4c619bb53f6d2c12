// The arrangement of a workspace's panes: a tree whose leaves are panes and whose splits hold two
// children, side by side ("horizontal") or stacked ("vertical").
export type SplitDir = 'horizontal' | 'vertical';

export interface LayoutLeaf {
  type: 'leaf';
  paneId: string;
}

export interface LayoutSplit {
  type: 'split';
  id: string;
  dir: SplitDir;
  children: readonly LayoutNode[];
}

export type LayoutNode = LayoutLeaf | LayoutSplit;

export const leaf = (paneId: string): LayoutLeaf => ({ type: 'leaf', paneId });

// The panes in drawing order: depth first, first child first.
export function leaves(node: LayoutNode): string[] {
  return node.type === 'leaf' ? [node.paneId] : node.children.flatMap(leaves);
}

export const firstPane = (node: LayoutNode): string => (node.type === 'leaf' ? node.paneId : firstPane(node.children[0]!));

export const holds = (node: LayoutNode, paneId: string): boolean => leaves(node).includes(paneId);

// The leaf of `paneId` becomes a new split of it and the new pane, even where its parent already
// splits the same way: every split keeps two children.
export function splitLeaf(node: LayoutNode, paneId: string, split: { id: string; dir: SplitDir }, newPaneId: string): LayoutNode {
  if (node.type === 'leaf') {
    return node.paneId === paneId ? { type: 'split', id: split.id, dir: split.dir, children: [node, leaf(newPaneId)] } : node;
  }
  return mapChildren(node, (child) => splitLeaf(child, paneId, split, newPaneId));
}

// Without the leaf of `paneId`: its split gives way to the other child. A tree of that one leaf,
// or without it, is answered unchanged: a workspace never loses its last pane.
export function removeLeaf(node: LayoutNode, paneId: string): LayoutNode {
  if (node.type === 'leaf') return node;
  const kept = node.children.filter((child) => child.type !== 'leaf' || child.paneId !== paneId);
  if (kept.length < node.children.length) return kept.length === 1 ? kept[0]! : { ...node, children: kept };
  return mapChildren(node, (child) => removeLeaf(child, paneId));
}

// The same split when no child changed, so an operation that did nothing answers the same tree.
function mapChildren(node: LayoutSplit, change: (child: LayoutNode) => LayoutNode): LayoutSplit {
  const children = node.children.map(change);
  return children.every((child, i) => child === node.children[i]) ? node : { ...node, children };
}
