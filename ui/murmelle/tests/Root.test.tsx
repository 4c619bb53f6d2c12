import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { Root, viewFor } from '../src/Root.tsx';

afterEach(cleanup);

it.each([
  { pathname: '/', view: 'settings' },
  { pathname: '/index.html', view: 'settings' },
  { pathname: '/overlay', view: 'overlay' },
  { pathname: '/overlay/', view: 'overlay' },
  { pathname: '/Overlay', view: 'settings' },
  { pathname: '/overlays', view: 'settings' },
])('opens $pathname as the $view view', ({ pathname, view }) => {
  expect(viewFor(pathname)).toBe(view);
  const { container } = render(<Root pathname={pathname} />);
  expect(container.querySelector(`.${view}`)).not.toBeNull();
  expect(container.textContent).toBe('Murmelle');
});
