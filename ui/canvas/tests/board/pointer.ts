// jsdom has no PointerEvent. The board reads only what it shares with MouseEvent (buttons and
// positions), so a MouseEvent under that name is enough for React's pointer handlers and for the
// listeners a drag puts on the window.
import { fireEvent } from '@testing-library/react';

if (!('PointerEvent' in window)) {
  Object.defineProperty(window, 'PointerEvent', { value: class PointerEvent extends MouseEvent {}, configurable: true });
}

export const press = (target: Element, x: number, y: number) => fireEvent.pointerDown(target, { clientX: x, clientY: y, button: 0 });
export const moveTo = (x: number, y: number) => fireEvent.pointerMove(window, { clientX: x, clientY: y });
export const release = (x: number, y: number) => fireEvent.pointerUp(window, { clientX: x, clientY: y });

// A whole drag: press, a few moves on the way, release.
export function drag(target: Element, from: [number, number], to: [number, number]) {
  press(target, ...from);
  moveTo((from[0] + to[0]) / 2, (from[1] + to[1]) / 2);
  moveTo(...to);
  release(...to);
}
