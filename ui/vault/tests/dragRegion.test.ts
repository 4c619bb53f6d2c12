import { expect, it, vi } from 'vitest';
import { installDragRegions } from '../src/dragRegion.ts';

const startDragging = vi.hoisted(() => vi.fn(() => Promise.reject('no window with --headless')));
vi.mock('@belmorix/bridge/window', () => ({ getCurrentWindow: () => ({ startDragging }) }));

document.body.innerHTML = `
  <header data-drag-region><h1 id="title">Lockmere</h1><button id="inside">x</button></header>
  <p id="outside">text</p>`;
installDragRegions();

it.each([
  { on: 'title', button: 0, drags: true },
  { on: 'title', button: 2, drags: false },
  { on: 'inside', button: 0, drags: false },
  { on: 'outside', button: 0, drags: false },
])('a press with button $button on #$on moves the window: $drags', ({ on, button, drags }) => {
  startDragging.mockClear();
  document.getElementById(on)!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }));
  expect(startDragging).toHaveBeenCalledTimes(drags ? 1 : 0);
});
