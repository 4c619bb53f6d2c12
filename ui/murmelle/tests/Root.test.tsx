import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { Root, viewFor } from '../src/Root.tsx';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge', async () => (await import('./bridge-double.ts')).eventsDouble);

afterEach(cleanup);

it.each([
  { pathname: '/', view: 'settings' },
  { pathname: '/index.html', view: 'settings' },
  { pathname: '/overlay', view: 'overlay' },
  { pathname: '/overlay/', view: 'overlay' },
  { pathname: '/overlay.html', view: 'overlay' },
  { pathname: '/Overlay', view: 'settings' },
  { pathname: '/settings/overlay', view: 'settings' },
])('opens $pathname as the $view view', ({ pathname, view }) => {
  expect(viewFor(pathname)).toBe(view);
  const { container } = render(<Root pathname={pathname} />);
  expect(container.querySelector(`.${view}`)).not.toBeNull();
});
