import { existsSync, readFileSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';
import { launchApp } from '../src/app.ts';

const fakeApp = fileURLToPath(new URL('./fixtures/fake-app.mjs', import.meta.url));

// A killed process stays a zombie until someone reaps it, so kill(pid, 0) would still find it.
const alive = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return false;
  }
};
const line = (output: string, key: string) => output.split('\n').find((l) => l.startsWith(`${key} `))!.slice(key.length + 1);

it('starts the application headless in its own home, reads its windows, and stops it with its children', async () => {
  const app = await launchApp(fakeApp, ['--flag'], { FAKE_APP: 'windows', EXTRA: 'x' }, { windows: 2 });
  try {
    expect(app.windows).toEqual([
      { label: 'main', url: 'http://127.0.0.1:4567/index.html#token=aaaa' },
      { label: 'settings', url: 'http://127.0.0.1:4567/settings.html#token=bbbb' },
    ]);
    expect(JSON.parse(line(app.output(), 'args'))).toEqual(['--headless', '--flag']);
    const env = JSON.parse(line(app.output(), 'env')) as Record<string, string>;
    expect(env.HOME).toBe(app.home);
    expect(env.EXTRA).toBe('x');
    for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_RUNTIME_DIR']) {
      expect(env[key].startsWith(`${app.home}/`)).toBe(true);
    }
    expect(statSync(env.XDG_RUNTIME_DIR).mode & 0o777).toBe(0o700);
  } finally {
    await app.close();
  }
  const child = Number(line(app.output(), 'child'));
  await expect.poll(() => alive(child)).toBe(false);
  expect(existsSync(app.home)).toBe(false);
});

it.each<{ name: string; exe?: string; mode?: string; windows?: number; error: RegExp }>([
  { name: 'ends before printing its windows', mode: 'exit', error: /ended \(exit 3\)[^]*cannot bind the bridge/ },
  { name: 'prints fewer windows than expected', mode: 'windows', windows: 3, error: /printed 2 of 3 window lines/ },
  { name: 'cannot be started', exe: '/nonexistent/app', error: /did not start/ },
])('fails when the application $name, leaving nothing behind', async ({ exe = fakeApp, mode = '', windows = 1, error }) => {
  const failure = await launchApp(exe, [], { FAKE_APP: mode }, { windows, timeoutMs: 5000 }).catch((e: Error) => e);
  expect(failure).toBeInstanceOf(Error);
  const message = (failure as Error).message;
  expect(message).toMatch(error);
  // What the application printed is in the message: its home and its child must be gone.
  if (message.includes('env ')) expect(existsSync(JSON.parse(line(message, 'env')).HOME)).toBe(false);
  if (message.includes('child ')) await expect.poll(() => alive(Number(line(message, 'child')))).toBe(false);
});
