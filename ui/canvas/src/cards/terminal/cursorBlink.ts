// The cursor's blink, kept by a timer instead of the emulator's own CSS animation. A running CSS
// animation keeps a frame always wanted, and after each key the browser holds the page's other
// work back until that frame is drawn: a key's echo then arrived after it and waited for the next
// one, a frame late. A timer wants a frame twice a second only, when the cursor turns on or off.

export const cursorOffClass = 'terminal-cursor-off';
const halfPeriodMs = 500;

export interface CursorBlink {
  // Shows the cursor and starts its period again, as the emulator's blink does whenever its
  // cursor's row is drawn anew.
  restart(): void;
  dispose(): void;
}

// Blinks while `element` holds the focus; the off phase only applies to an emulator that has the
// keyboard and does not blink by itself (terminal.css).
export function blinkCursor(element: HTMLElement): CursorBlink {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const toggle = () => {
    element.classList.toggle(cursorOffClass);
    timer = setTimeout(toggle, halfPeriodMs);
  };
  const stop = () => {
    clearTimeout(timer);
    timer = undefined;
    element.classList.remove(cursorOffClass);
  };
  const restart = () => {
    if (timer === undefined) return;
    stop();
    timer = setTimeout(toggle, halfPeriodMs);
  };
  const focus = () => {
    stop();
    timer = setTimeout(toggle, halfPeriodMs);
  };
  element.addEventListener('focusin', focus);
  element.addEventListener('focusout', stop);
  if (element.contains(document.activeElement)) focus();
  return {
    restart,
    dispose() {
      stop();
      element.removeEventListener('focusin', focus);
      element.removeEventListener('focusout', stop);
    },
  };
}
