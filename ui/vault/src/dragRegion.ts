// Pressing on an element marked `data-drag-region` moves the window, as a title bar would; the
// controls inside such a region keep their own clicks.
import { getCurrentWindow } from '@belmorix/bridge/window';

const controls = 'input, textarea, button, select, a, label';

export function installDragRegions(target: Document = document) {
  target.addEventListener('mousedown', (e) => {
    const at = e.target;
    if (e.button !== 0 || !(at instanceof Element)) return;
    if (!at.closest('[data-drag-region]') || at.closest(controls)) return;
    // Without a window to move (a browser, or no display) there is nothing to do.
    getCurrentWindow().startDragging().catch(() => {});
  });
}
