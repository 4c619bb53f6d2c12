// Starts a desktop application the way tests use it: headless, in a home and XDG directories of
// its own, and hands back the window addresses it prints ("ui <label> <url>").
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export interface AppWindow {
  label: string;
  url: string;
}

export interface RunningApp {
  windows: AppWindow[];
  home: string;
  // HOME and the XDG directories it runs with, for a program that is to share them.
  env: Record<string, string>;
  output(): string;
  close(): Promise<void>;
}

export interface LaunchOptions {
  windows?: number;
  timeoutMs?: number;
}

const uiLine = /^ui (\S+) (http:\/\/\S+)$/;
const stopGraceMs = 5000;

// Removes a test's home. What an application started may still be ending when it is removed (a
// terminal's shell writing its history once the pane's terminal is gone), so a folder that fills
// again while it is emptied is tried a few times more before the removal gives up.
export function removeHome(home: string): void {
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
}

// A fresh home with the XDG directories below it, each private, and the environment that names them.
export function isolatedHome(): { home: string; env: Record<string, string> } {
  const home = mkdtempSync(join(tmpdir(), 'belmorix-app-'));
  const env: Record<string, string> = { HOME: home };
  for (const [key, dir] of [
    ['XDG_DATA_HOME', '.local/share'],
    ['XDG_CONFIG_HOME', '.config'],
    ['XDG_CACHE_HOME', '.cache'],
    ['XDG_STATE_HOME', '.local/state'],
    ['XDG_RUNTIME_DIR', 'run'],
  ] as const) {
    env[key] = join(home, dir);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  return { home, env };
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', () => resolve()));
}

// Signals the whole process group: the application's own children go with it.
function signalGroup(child: ChildProcess, signal: NodeJS.Signals): void {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

export async function launchApp(
  exe: string,
  args: string[] = [],
  env: Record<string, string> = {},
  { windows = 1, timeoutMs = 15000 }: LaunchOptions = {},
): Promise<RunningApp> {
  // A home handed in (another application's) is shared, and left to its owner to remove.
  const shared = env.HOME !== undefined;
  const { home, env: isolated } = shared ? { home: env.HOME, env: {} } : isolatedHome();
  const child = spawn(exe, ['--headless', ...args], {
    env: { ...process.env, ...isolated, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let output = '';
  child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const found: AppWindow[] = [];

  const close = async () => {
    signalGroup(child, 'SIGTERM');
    const timer = setTimeout(() => signalGroup(child, 'SIGKILL'), stopGraceMs);
    await exited(child);
    clearTimeout(timer);
    if (!shared) removeHome(home);
  };

  try {
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`${exe} printed ${found.length} of ${windows} window lines in ${timeoutMs} ms\n${output}`)),
        timeoutMs,
      );
      const done = (error?: Error) => {
        clearTimeout(timer);
        if (error) reject(error);
        else resolve();
      };
      child.once('error', (e) => done(new Error(`${exe} did not start: ${e.message}`)));
      child.once('exit', (code, signal) =>
        done(new Error(`${exe} ended (${signal ?? `exit ${code}`}) before printing its windows\n${output}`)),
      );
      createInterface({ input: child.stdout! }).on('line', (line) => {
        output += `${line}\n`;
        const match = uiLine.exec(line);
        if (!match) return;
        found.push({ label: match[1], url: match[2] });
        if (found.length === windows) done();
      });
    });
  } catch (e) {
    await close();
    throw e;
  }
  return { windows: found, home, env: { ...isolated, ...env }, output: () => output, close };
}
