// Small trees and states for the mux tests, written as text: h(a,b) is a horizontal split of the
// panes a and b, v(…) a vertical one.
import { createIdSource } from '../../../src/cards/mux/ids.ts';
import { leaf, type LayoutNode } from '../../../src/cards/mux/layout.ts';

// A clock standing at 0: ids read prefix-counter-0.
export const fixedIds = () => createIdSource(() => 0);

export function show(node: LayoutNode): string {
  return node.type === 'leaf' ? node.paneId : `${node.dir[0]}(${node.children.map(show).join(',')})`;
}

// Parses the notation above; split ids are "s" followed by their place in the text.
export function tree(text: string): LayoutNode {
  let at = 0;
  const node = (): LayoutNode => {
    const name = /^[a-z0-9-]+/.exec(text.slice(at))![0];
    at += name.length;
    if (text[at] !== '(') return leaf(name);
    const id = `s${at}`;
    const children: LayoutNode[] = [];
    do {
      at += 1;
      children.push(node());
    } while (text[at] === ',');
    at += 1;
    return { type: 'split', id, dir: name === 'h' ? 'horizontal' : 'vertical', children };
  };
  return node();
}
