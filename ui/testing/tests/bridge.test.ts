import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { launchApp } from '../src/app.ts';
import { bridgeWindow } from '../src/bridge.ts';

const fakeApp = fileURLToPath(new URL('./fixtures/fake-app.mjs', import.meta.url));

it('finds a window by its label with the token of its address, and names what was printed when there is none', async () => {
  const app = await launchApp(fakeApp, [], { FAKE_APP: 'windows' }, { windows: 2 });
  try {
    expect(bridgeWindow(app)).toEqual({ url: 'http://127.0.0.1:4567/index.html#token=aaaa', token: 'aaaa' });
    expect(bridgeWindow(app, 'settings').token).toBe('bbbb');
    expect(() => bridgeWindow(app, 'about')).toThrow(/^no about window in:\n[^]*ui settings http/);
  } finally {
    await app.close();
  }
});
