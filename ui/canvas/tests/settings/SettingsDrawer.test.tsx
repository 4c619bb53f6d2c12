import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, it, vi } from 'vitest';
import { firstLaunchDocument } from '../../src/document/defaults.ts';
import { setLook } from '../../src/document/operations.ts';
import type { CanvasDocument } from '../../src/document/types.ts';
import { darkPalette } from '../../src/look/palettes.ts';
import { SettingsDrawer } from '../../src/settings/SettingsDrawer.tsx';
import { pageStorage } from './pageStorage.ts';

afterEach(cleanup);

// The drawer over a document that the real set-look operation changes.
async function drawer(open = true) {
  let doc: CanvasDocument = firstLaunchDocument({ width: 1400, height: 900 });
  const onClose = vi.fn();
  function Holder() {
    const [current, setCurrent] = useState(doc);
    doc = current;
    return (
      <SettingsDrawer
        open={open}
        look={current}
        invoke={pageStorage().invoke}
        onClose={onClose}
        setLook={(change) => setCurrent((d) => setLook(d, change))}
      />
    );
  }
  const { container } = render(<Holder />);
  await act(async () => {});
  return { doc: () => doc, onClose, container };
}
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

it('"Light" and then "Dark" leave the dark palette, whatever a theme laid over it before', async () => {
  const { doc } = await drawer();
  click('Copper');
  click('Light');
  expect(doc().customColors.canvasBg).toBe('#f0f0f6');
  click('Dark');
  expect(doc()).toMatchObject({ skinId: 'dark', themeId: 'copper', customColors: darkPalette });
});

it('a theme lays its overlay over the colours as they are at the time', async () => {
  const { doc } = await drawer();
  click('Slate');
  expect(doc().customColors).toMatchObject({ cardBgAlpha: 0.95, chromeAlpha: 0.92 });
  click('Eclipse');
  expect(doc()).toMatchObject({ themeId: 'eclipse', customColors: { canvasBg: '#0a0a10', cardBgAlpha: 0.95, chromeAlpha: 0.92 } });
  expect(screen.getByRole('button', { name: 'Eclipse' }).getAttribute('aria-pressed')).toBe('true');
});

it('each control changes its own field', async () => {
  const { doc } = await drawer();
  const text = (name: string, value: string) => {
    const field = screen.getByRole('textbox', { name });
    fireEvent.change(field, { target: { value } });
    fireEvent.keyDown(field, { key: 'Enter' });
  };
  text('Dot color', '22d3ee');
  text('Trim color', '#FF0000');
  fireEvent.change(screen.getByRole('spinbutton', { name: 'Terminal background' }), { target: { value: '120' } });
  fireEvent.change(screen.getByRole('slider', { name: 'Card opacity' }), { target: { value: '0.5' } });
  fireEvent.click(screen.getByRole('switch', { name: 'Navigator' }));
  expect(doc()).toMatchObject({
    terminalAlpha: 0.95,
    showNavigator: false,
    customColors: { ...darkPalette, dotColor: '#22d3ee', trimColor: '#ff0000', cardBgAlpha: 0.5 },
  });
});

it('"↺" brings back the dark palette', async () => {
  const { doc } = await drawer();
  click('Light');
  click('Reset to defaults');
  expect(doc()).toMatchObject({ skinId: 'light', customColors: darkPalette });
});

it.each([
  ['its "✕"', (c: HTMLElement) => fireEvent.click(c.querySelector('.settings-header button')!)],
  ['a click on the board beside it', (c: HTMLElement) => fireEvent.click(c.querySelector('.settings-backdrop')!)],
])('%s closes it', async (_, close) => {
  const { onClose, container } = await drawer();
  close(container);
  expect(onClose).toHaveBeenCalledOnce();
});

it('closed, it offers nothing and leaves the board free', async () => {
  const { container } = await drawer(false);
  expect(container.querySelector('.settings-backdrop')).toBeNull();
  expect(screen.queryByRole('button', { name: 'Light' })).toBeNull();
});
