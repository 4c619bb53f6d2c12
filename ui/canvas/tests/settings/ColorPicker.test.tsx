import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ColorPicker, placePicker } from '../../src/settings/ColorPicker.tsx';
import { moveTo, press, release } from '../board/pointer.ts';

afterEach(cleanup);

it.each([
  { right: 300, window: 1400, left: 80 },
  { right: 100, window: 1400, left: 8 },
  { right: 1390, window: 1400, left: 1170 },
  { right: 1500, window: 1400, left: 1172 },
])('under a swatch ending at $right in a window $window wide it starts at $left', ({ right, window, left }) => {
  expect(placePicker(new DOMRect(right - 24, 40, 24, 24), window)).toEqual({ left, top: 70 });
});

// jsdom lays nothing out: the square and the strip get a size of their own.
function sized(element: Element, width: number, height: number) {
  Object.defineProperty(element, 'getBoundingClientRect', { value: () => new DOMRect(0, 0, width, height) });
  return element;
}

function picker(value = '#ff0000') {
  const anchor = document.body.appendChild(document.createElement('button'));
  const calls = { onChange: vi.fn(), onClose: vi.fn() };
  render(<ColorPicker label="Dot color" value={value} anchor={anchor} {...calls} />);
  const panel = screen.getByRole('dialog', { name: 'Dot color picker' });
  return {
    ...calls,
    anchor,
    square: sized(panel.querySelector('.picker-square')!, 140, 140),
    strip: sized(panel.querySelector('.picker-hue')!, 140, 14),
  };
}

it('a press and drag in the square set saturation and value from the pointer, held to the square', () => {
  const { square, onChange } = picker();
  press(square, 70, 35);
  moveTo(-50, 500);
  moveTo(400, -20);
  release(400, -20);
  // 50 % and 75 % of red; then none of either; then all of both.
  expect(onChange.mock.calls.flat()).toEqual(['#bf6060', '#000000', '#ff0000']);
});

it('the hue strip turns the hue and keeps saturation and value', () => {
  const { strip, onChange } = picker('#804040');
  press(strip, 70, 7);
  release(70, 7);
  expect(onChange.mock.calls.at(-1)).toEqual(['#408080']);
});

it('a typed colour is applied as typed', () => {
  const { onChange } = picker();
  const field = screen.getByRole('textbox', { name: 'Dot color hex' });
  fireEvent.change(field, { target: { value: '12ab34' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(onChange.mock.calls).toEqual([['#12ab34']]);
});

it('a press outside closes it, but not during a drag in the square, nor on its own swatch', () => {
  const { square, anchor, onClose } = picker();
  press(square, 10, 10);
  press(document.body, 0, 0);
  expect(onClose).not.toHaveBeenCalled();
  release(10, 10);
  press(anchor, 0, 0);
  expect(onClose).not.toHaveBeenCalled();
  press(document.body, 0, 0);
  expect(onClose).toHaveBeenCalledOnce();
});

it('"OK" closes it', () => {
  const { onClose } = picker();
  fireEvent.click(screen.getByRole('button', { name: 'OK' }));
  expect(onClose).toHaveBeenCalledOnce();
});
