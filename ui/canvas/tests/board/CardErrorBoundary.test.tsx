import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { CardErrorBoundary } from '../../src/board/CardErrorBoundary.tsx';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Broken({ reason }: { reason: unknown }): never {
  throw reason;
}

it.each([
  ['an Error', new Error('cannot read recipe of undefined'), 'cannot read recipe of undefined'],
  ['a text', 'pane gone', 'pane gone'],
])('shows %s thrown by its card in the card\'s place, logs it, and leaves the other cards', (_, reason, text) => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <>
      <CardErrorBoundary>
        <Broken reason={reason} />
      </CardErrorBoundary>
      <CardErrorBoundary>
        <p>shell 2</p>
      </CardErrorBoundary>
    </>,
  );
  const panel = screen.getByRole('alert');
  expect(panel.textContent).toBe(text);
  expect(panel.style.fontFamily).toMatch(/monospace/);
  expect(panel.style.fontSize).toBe('10px');
  expect(screen.getByText('shell 2')).toBeTruthy();
  expect(error.mock.calls.some((call) => call[0] === '[CardErrorBoundary]' && call[1] === reason)).toBe(true);
});
