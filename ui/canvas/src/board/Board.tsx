// The board: the library's viewport with its dot background, the cards over it in layers, the
// pinned cards, and the control bar. The tool and the ports' visibility live only here.
import { useCallback, useRef, useState } from 'react';
import type { CanvasDocument, CanvasView, Size } from '../document/types.ts';
import { controlLayer } from '../geometry/layers.ts';
import { zoomBy, zoomStep, zoomTo } from '../geometry/zoom.ts';
import type { BoardOps } from './boardOps.ts';
import { BoardViewport } from './BoardViewport.tsx';
import { CardOverlay } from './CardOverlay.tsx';
import { ControlBar, type Tool } from './ControlBar.tsx';
import { PinnedLayer } from './PinnedLayer.tsx';

export interface BoardProps {
  doc: CanvasDocument;
  ops: BoardOps;
  viewRevision: number;
}

export function Board({ doc, ops, viewRevision }: BoardProps) {
  const [tool, setTool] = useState<Tool>('pan');
  const [portsShown, setPortsShown] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const view = doc.canvasView;

  const areaSize = (): Size | null => {
    const box = area.current?.getBoundingClientRect();
    return box && box.width > 0 && box.height > 0 ? { width: box.width, height: box.height } : null;
  };
  // Stable, reading the latest view, so that what takes them is not drawn again at every pan.
  const latestView = useRef(view);
  latestView.current = view;
  const toBoard = useCallback((clientX: number, clientY: number) => {
    const box = area.current!.getBoundingClientRect();
    const { panX, panY, scale } = latestView.current;
    return { x: (clientX - box.left - panX) / scale, y: (clientY - box.top - panY) / scale };
  }, []);
  const onGesture = useCallback((v: CanvasView) => ops.setView(v, true), [ops]);
  const focused = doc.cards.find((c) => c.id === doc.focusedId);
  const layer = controlLayer(focused);

  return (
    <div className="board" ref={area}>
      <BoardViewport view={view} viewRevision={viewRevision} tool={tool} cards={doc.cards} onGesture={onGesture} />
      <CardOverlay doc={doc} ops={ops} portsShown={portsShown} toBoard={toBoard} />
      <PinnedLayer doc={doc} ops={ops} />
      <ControlBar
        tool={tool}
        scale={view.scale}
        layer={layer}
        portsShown={portsShown}
        onTool={setTool}
        onZoomIn={() => ops.setView(zoomBy(view, zoomStep, areaSize()), false)}
        onZoomOut={() => ops.setView(zoomBy(view, 1 / zoomStep, areaSize()), false)}
        onZoomTo={(level) => ops.setView(zoomTo(view, level, areaSize()), false)}
        onLayer={(n) => focused && ops.setLayer(focused.id, n)}
        onTogglePorts={() => setPortsShown(!portsShown)}
      />
    </div>
  );
}
