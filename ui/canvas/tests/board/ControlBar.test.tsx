import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ControlBar, type ControlBarProps } from '../../src/board/ControlBar.tsx';

afterEach(cleanup);

function bar(props: Partial<ControlBarProps> = {}) {
  const calls = {
    onTool: vi.fn(),
    onZoomIn: vi.fn(),
    onZoomOut: vi.fn(),
    onZoomTo: vi.fn(),
    onLayer: vi.fn(),
    onTogglePorts: vi.fn(),
  };
  render(<ControlBar tool="pan" scale={1} layer={2} portsShown={false} {...calls} {...props} />);
  return calls;
}

const level = () => screen.getByRole('button', { name: 'Zoom level — click for presets' });
const presets = () => screen.queryAllByRole('menuitemradio');

it('lists the presets with the current level marked, zooms to the one chosen and closes', () => {
  const calls = bar({ scale: 0.748 });
  expect(level().textContent).toBe('75%');
  fireEvent.click(level());
  expect(presets().map((p) => p.textContent)).toEqual(['25%', '50%', '75%', '100%', '125%', '150%', '200%']);
  expect(presets().filter((p) => p.getAttribute('aria-checked') === 'true').map((p) => p.textContent)).toEqual(['75%']);
  fireEvent.click(screen.getByRole('menuitemradio', { name: '25%' }));
  expect(calls.onZoomTo.mock.calls).toEqual([[0.25]]);
  expect(presets()).toHaveLength(0);
});

it.each([
  ['anywhere else', () => document.body],
  ['on the level again', level],
])('a click %s closes the preset list', (_, target) => {
  bar();
  fireEvent.click(level());
  fireEvent.click(target());
  expect(presets()).toHaveLength(0);
});

it.each([
  { layer: 1, backward: 'Send backward (Layer 0)', forward: 'Bring forward (Layer 2)', name: 'Below', dimmed: ['backward'] },
  { layer: 2, backward: 'Send backward (Layer 1)', forward: 'Bring forward (Layer 3)', name: 'Default', dimmed: [] },
  { layer: 9, backward: 'Send backward (Layer 8)', forward: 'Bring forward (Layer 10)', name: 'Layer 9', dimmed: ['forward'] },
])('at layer $layer the buttons read "$backward" and "$forward"', ({ layer, backward, forward, name, dimmed }) => {
  const calls = bar({ layer });
  const buttons = { backward: screen.getByRole('button', { name: backward }), forward: screen.getByRole('button', { name: forward }) };
  expect(Object.entries(buttons).filter(([, b]) => b.classList.contains('dimmed')).map(([which]) => which)).toEqual(dimmed);
  expect(screen.getByText(`L${layer}`).getAttribute('title')).toBe(name);
  fireEvent.click(buttons.backward);
  fireEvent.click(buttons.forward);
  expect(calls.onLayer.mock.calls).toEqual([[layer - 1], [layer + 1]]);
});
