// Whether files are being dragged over an element. Enter and leave arrive for every child the
// pointer crosses, so they are counted, and the element counts as dragged over while the count is
// above zero. The drop itself is the application's (it arrives as the window's file drop).
import { useState, type DragEvent } from 'react';

export function useFileDragOver() {
  const [count, setCount] = useState(0);
  const handlers = {
    onDragEnter: () => setCount((n) => n + 1),
    onDragLeave: () => setCount((n) => Math.max(0, n - 1)),
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    },
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      setCount(0);
    },
  };
  return { over: count > 0, handlers };
}
