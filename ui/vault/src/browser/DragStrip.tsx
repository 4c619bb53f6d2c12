// An invisible strip that moves the window when dragged, where the window has no title bar.
import type { CSSProperties } from 'react';
import { getCurrentWindow } from '@belmorix/bridge/window';

export function DragStrip({ style }: { style: CSSProperties }) {
  return (
    <div
      className="drag-region"
      style={{ cursor: 'default', ...style }}
      onMouseDown={(e) => {
        if (e.button === 0) getCurrentWindow().startDragging().catch(() => {});
      }}
    />
  );
}
