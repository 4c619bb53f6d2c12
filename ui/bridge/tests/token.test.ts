import { afterAll, beforeAll, expect, it } from 'vitest';
import { navigate } from './page.ts';
import { takeToken } from '../src/token.ts';
import { FakeBridge, ok } from './server.ts';

it.each([
  { address: '/page#token=abc123', token: 'abc123', after: '/page' },
  { address: '/a/b?x=1&token=q#token=abc', token: 'abc', after: '/a/b?x=1&token=q' },
  { address: '/page#view=list&token=abc', token: 'abc', after: '/page#view=list' },
  { address: '/page#token=', token: null, after: '/page' },
  { address: '/page#view=list', token: null, after: '/page#view=list' },
  { address: '/page', token: null, after: '/page' },
])('takes the token of $address', ({ address, token, after }) => {
  history.replaceState(null, '', address);
  const length = history.length;
  expect(takeToken()).toBe(token);
  expect(location.href).toBe(new URL(after, location.origin).href);
  expect(history.length).toBe(length);
});

let server: FakeBridge;
beforeAll(async () => {
  server = await new FakeBridge('f00d').start();
  server.commands.set('plugin:app|version', () => ok('0.1.0'));
});
afterAll(() => server.stop());

it('takes the token when the page loads and keeps using it after the address no longer shows it', async () => {
  navigate(`${server.origin}/index.html#token=f00d`);
  const { getVersion } = await import('../src/app.ts');
  expect(location.href).toBe(`${server.origin}/index.html`);
  await expect(getVersion()).resolves.toBe('0.1.0');
});
