// The mux card's front: the workspaces' tabs over the drawn workspace's panes. Only the active
// workspace is drawn; the others' terminal views come back, replaying their panes, when their tab
// is chosen again.
import { useEffect } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { LayoutView } from './LayoutView.tsx';
import { showWorkspaces } from './shownWorkspaces.ts';
import { TabBar } from './TabBar.tsx';
import { useMux } from './useMux.ts';
import { activeIndex, paneCount } from './workspaces.ts';
import './mux.css';

export function MuxBody({ card }: CardBodyProps) {
  const { invoke } = useCanvasServices();
  const { state, actions } = useMux(card.id, invoke);
  const active = activeIndex(state);
  const workspace = state.workspaces[active]!;

  useEffect(() => showWorkspaces(card.id, state.workspaces), [card.id, state.workspaces]);
  // A turned card keeps no keyboard: keys typed afterwards must not reach its shells.
  useEffect(() => {
    if (card.flipped) actions.blur();
  }, [card.flipped, actions]);

  return (
    <div className={card.flipped ? 'mux-body flipped' : 'mux-body'}>
      <TabBar workspaces={state.workspaces} active={active} actions={actions} />
      <div className="mux-layout" key={workspace.id}>
        <LayoutView
          node={workspace.layout}
          workspace={workspace}
          activity={state.activity}
          closable={paneCount(workspace) > 1}
          actions={actions}
        />
      </div>
    </div>
  );
}
