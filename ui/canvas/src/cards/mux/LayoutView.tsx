// A workspace's split tree drawn as nested panel groups. Children are keyed by pane or split id,
// so a pane keeps its view while splits come and go beside it.
import { Fragment } from 'react';
import { Group, Panel, Separator } from 'react-resizable-panels';
import type { LayoutNode } from './layout.ts';
import { PaneView } from './PaneView.tsx';
import type { PaneActions } from './useMux.ts';
import type { Workspace } from './workspaces.ts';

export interface LayoutViewProps {
  node: LayoutNode;
  workspace: Workspace;
  activity: ReadonlySet<string>;
  closable: boolean;
  actions: PaneActions;
}

const keyOf = (node: LayoutNode) => (node.type === 'leaf' ? node.paneId : node.id);

export function LayoutView(props: LayoutViewProps) {
  const { node, workspace, activity, closable, actions } = props;
  if (node.type === 'leaf') {
    const pane = workspace.panes[node.paneId];
    if (!pane) return null;
    const focused = workspace.focusedPaneId === pane.id;
    return <PaneView pane={pane} focused={focused} activity={activity.has(pane.id)} closable={closable} actions={actions} />;
  }
  const share = `${100 / node.children.length}%`;
  return (
    <Group id={node.id} className="mux-split" orientation={node.dir}>
      {node.children.map((child, i) => (
        <Fragment key={keyOf(child)}>
          {i > 0 && <Separator className="vazu-resize-handle" />}
          <Panel id={keyOf(child)} className="mux-panel" defaultSize={share} minSize="10%">
            <LayoutView {...props} node={child} />
          </Panel>
        </Fragment>
      ))}
    </Group>
  );
}
