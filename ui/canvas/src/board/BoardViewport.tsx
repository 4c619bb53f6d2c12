// The board library's viewport: it owns the gestures and the dot background and draws nothing
// else. Cards reach it only as invisible points, so every kind stays an ordinary component.
import {
  Background,
  BackgroundVariant,
  ReactFlow,
  ReactFlowProvider,
  useReactFlow,
  type Node,
  type Viewport,
} from '@xyflow/react';
import {
  memo,
  useEffect,
  useMemo,
  useRef,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from 'react';
import type { CanvasView, CardRecord } from '../document/types.ts';
import { grid } from '../geometry/grid.ts';
import { gestureView, gestureZoom } from '../geometry/zoom.ts';
import type { Tool } from './ControlBar.tsx';

export interface BoardViewportProps {
  view: CanvasView;
  // Changes whenever the view was set other than by a gesture; the viewport then takes it.
  viewRevision: number;
  tool: Tool;
  cards: readonly CardRecord[];
  onGesture(view: CanvasView): void;
}

const nodeTypes = { point: () => null };
const panButtons: Record<Tool, number[]> = { pan: [0, 1], select: [1] };
const noContextMenu = (e: MouseEvent | ReactMouseEvent) => e.preventDefault();

// A press that pans holds the pointer on the empty board until its release: the browser then
// stops looking for the element under the pointer at every move, which over a board of many
// cards cost more than the rest of a pan frame. The moves still reach the library's listeners.
const holdPanningPointer = (buttons: readonly number[]) => (e: ReactPointerEvent) => {
  const target = e.target;
  if (buttons.includes(e.button) && target instanceof Element && target.classList.contains('react-flow__pane')) {
    target.setPointerCapture(e.pointerId);
  }
};

export function BoardViewport({ view, ...props }: BoardViewportProps) {
  const latest = useRef(view);
  latest.current = view;
  return (
    <ReactFlowProvider>
      <Flow latest={latest} {...props} />
    </ReactFlowProvider>
  );
}

type FlowProps = Omit<BoardViewportProps, 'view'> & { latest: RefObject<CanvasView> };

// The library already follows its own gestures: a view it reported itself gives it nothing to
// draw, so the view reaches it by reference, and only a new revision makes it take one.
const Flow = memo(function Flow({ latest, viewRevision, tool, cards, onGesture }: FlowProps) {
  const flow = useReactFlow();
  const view = latest.current;
  // The zoom the stored scale was last taken from; a gesture counts as zooming only once the
  // library's zoom has moved away from it.
  const takenZoom = useRef(view.scale);

  useEffect(() => {
    const { panX, panY, scale } = latest.current;
    takenZoom.current = scale;
    void flow.setViewport({ x: panX, y: panY, zoom: scale });
  }, [flow, latest, viewRevision]);

  const nodes = useMemo<Node[]>(
    () =>
      cards
        .filter((c) => c.pinned !== true)
        .map((c) => ({
          id: c.id,
          type: 'point',
          position: { x: c.x, y: c.y },
          data: {},
          width: 0,
          height: 0,
          draggable: false,
          selectable: false,
          focusable: false,
          style: { width: 0, height: 0, opacity: 0, pointerEvents: 'none' },
        })),
    [cards],
  );

  // The library also reports the views it is given; only a gesture carries an event.
  const report = (event: MouseEvent | TouchEvent | null, reported: Viewport) => {
    if (event === null) return;
    const next = gestureView(latest.current, takenZoom.current, reported);
    if (next.scale !== latest.current.scale) takenZoom.current = reported.zoom;
    onGesture(next);
  };

  const onPointerDown = useMemo(() => holdPanningPointer(panButtons[tool]), [tool]);

  return (
    <ReactFlow
      className="board-flow"
      nodes={nodes}
      edges={[]}
      nodeTypes={nodeTypes}
      defaultViewport={{ x: view.panX, y: view.panY, zoom: view.scale }}
      minZoom={gestureZoom.min}
      maxZoom={gestureZoom.max}
      panOnDrag={panButtons[tool]}
      panOnScroll
      zoomOnScroll={false}
      zoomOnPinch
      zoomOnDoubleClick={false}
      nodesDraggable={false}
      nodesConnectable={false}
      nodesFocusable={false}
      edgesFocusable={false}
      elementsSelectable={false}
      selectionOnDrag={false}
      selectionKeyCode={null}
      multiSelectionKeyCode={null}
      deleteKeyCode={null}
      panActivationKeyCode={null}
      zoomActivationKeyCode={null}
      disableKeyboardA11y
      proOptions={{ hideAttribution: true }}
      onMoveStart={report}
      onMove={report}
      onMoveEnd={report}
      onPaneContextMenu={noContextMenu}
      onPointerDown={onPointerDown}
    >
      <Background variant={BackgroundVariant.Dots} gap={grid} size={3} color="var(--canvas-dot)" />
    </ReactFlow>
  );
});
