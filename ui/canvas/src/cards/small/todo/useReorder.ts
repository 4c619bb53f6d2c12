// Reordering by the handle: the press names the item to move, the pointer passing over another
// item names where it goes, and the release, wherever it happens, moves it.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';

export interface Reorder {
  // The item being moved and the one it would land on, for the rows' look.
  source: string | null;
  target: string | null;
  begin(id: string, e: PointerEvent): void;
  enter(id: string): void;
}

export function useReorder(onMove: (movedId: string, ontoId: string) => void): Reorder {
  const [shown, setShown] = useState<{ source: string; target: string | null } | null>(null);
  const drag = useRef<{ source: string; target: string | null } | null>(null);
  const stop = useRef<(() => void) | null>(null);
  const move = useRef(onMove);
  useEffect(() => {
    move.current = onMove;
  });
  useEffect(() => () => stop.current?.(), []);

  const begin = useCallback((id: string, e: PointerEvent) => {
    if (e.button !== 0) return;
    // No text selection, and the card's own move stays out of it.
    e.preventDefault();
    e.stopPropagation();
    stop.current?.();
    drag.current = { source: id, target: null };
    setShown(drag.current);
    const finish = (moved: boolean) => {
      const ended = drag.current;
      stop.current?.();
      drag.current = null;
      setShown(null);
      if (moved && ended?.target && ended.target !== ended.source) move.current(ended.source, ended.target);
    };
    const onUp = () => finish(true);
    const onCancel = () => finish(false);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    stop.current = () => {
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      stop.current = null;
    };
  }, []);

  const enter = useCallback((id: string) => {
    if (!drag.current || drag.current.target === id) return;
    drag.current = { ...drag.current, target: id };
    setShown(drag.current);
  }, []);

  return { source: shown?.source ?? null, target: shown?.target ?? null, begin, enter };
}
