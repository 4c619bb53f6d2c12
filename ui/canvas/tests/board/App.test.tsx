import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { pending } from '@belmorix/testing/pending';
import { App } from '../../src/App.tsx';
import './pointer.ts';

// The back end of a first launch: no saved board, and every other command answered.
let calls: [string, Record<string, unknown> | undefined][];
const invoke = (async (command: string, args?: Record<string, unknown>) => {
  calls.push([command, args]);
  return null;
}) as Parameters<typeof App>[0]['invoke'];
const listen = async () => () => {};
const movable = () => calls.filter(([c]) => c === 'set_window_movable').map(([, a]) => a?.movable);

beforeEach(() => {
  calls = [];
  // jsdom has none; the board library only measures with it, which nothing here looks at.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function app() {
  const { container } = render(<App invoke={invoke} listen={listen} listenBytes={listen} />);
  await act(async () => {});
  return (selector: string) => container.querySelector(selector)!;
}

it('counts the terminals and cards in the top bar and the sessions in the status bar', async () => {
  const part = await app();
  expect(part('.top-bar').textContent).toBe('4 terminals · 11 cards');
  expect(part('.status-bar').textContent).toBe('Termvale4 sessionsdrag title · corner to resize · trackpad to pan/zoom');
  fireEvent.click(screen.getByRole('button', { name: 'Terminal' }));
  fireEvent.click(screen.getByRole('button', { name: 'Timer' }));
  expect(part('.top-bar').textContent).toBe('5 terminals · 13 cards');
});

it('lets the window be dragged while the pointer is over the top bar only', async () => {
  const part = await app();
  fireEvent.pointerEnter(part('.top-bar'));
  fireEvent.pointerLeave(part('.top-bar'));
  fireEvent.pointerDown(part('[data-card-id="preset-1003"] .card-body'));
  await act(async () => {});
  expect(movable()).toEqual([true, false, false]);
});

it('applies the look to the page root, and again when it changes', async () => {
  await app();
  const root = document.documentElement;
  expect(root.getAttribute('data-theme')).toBe('dark');
  expect(root.style.getPropertyValue('--accent')).toBe('#8b5cf6');
  fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
  fireEvent.click(screen.getByRole('button', { name: 'Light' }));
  expect(root.getAttribute('data-theme')).toBe('light');
  expect(root.style.getPropertyValue('--canvas-bg')).toBe('#f0f0f6');
});

it('offers adding cards and the look only once the stored board is read, which would replace what was done before', async () => {
  const stored = pending<string>();
  const held = (async (command: string, args?: Record<string, unknown>) =>
    command === 'load_canvas_state' ? stored.promise : invoke(command, args)) as typeof invoke;
  const { container } = render(<App invoke={held} listen={listen} listenBytes={listen} />);
  await act(async () => {});
  expect([screen.queryByRole('button', { name: 'Terminal' }), container.querySelector('.board-area')!.children.length]).toEqual([null, 0]);
  const terminal = { id: 'p1', type: 'terminal', x: 0, y: 0, width: 300, height: 200, name: 'kept' };
  await act(async () => stored.resolve(JSON.stringify({ version: 1, cards: [terminal], projects: [], wires: [] })));
  fireEvent.click(screen.getByRole('button', { name: 'Terminal' }));
  expect(container.querySelector('.top-bar')!.textContent).toBe('2 terminals · 3 cards');
});
