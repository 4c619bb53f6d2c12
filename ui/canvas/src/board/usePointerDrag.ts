// A press followed to its release. The listeners sit on the window for the gesture's duration, so
// it goes on when the pointer leaves the element it started on, and they go with the component.
import { useCallback, useEffect, useRef } from 'react';

export interface DragHandlers {
  // The pointer's movement since the press, in pixels.
  move?(dx: number, dy: number, event: PointerEvent): void;
  end?(dx: number, dy: number, event: PointerEvent): void;
}

export type StartDrag = (press: { clientX: number; clientY: number }, handlers: DragHandlers) => void;

export function usePointerDrag(): StartDrag {
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);
  return useCallback<StartDrag>((press, handlers) => {
    stop.current?.();
    const moved = (e: PointerEvent): [number, number] => [e.clientX - press.clientX, e.clientY - press.clientY];
    const onMove = (e: PointerEvent) => handlers.move?.(...moved(e), e);
    const onUp = (e: PointerEvent) => {
      finish();
      handlers.end?.(...moved(e), e);
    };
    const finish = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
      stop.current = null;
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
    stop.current = finish;
  }, []);
}
