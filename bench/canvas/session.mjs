// What every canvas benchmark's driver runs its measurements beside: a headless tessaly (on the
// HOME and XDG folders the driver is given, which are the benchmark's own), a static server for
// the comparison page, and the browser. All of them are stopped at the end, and a failure is
// printed as its text with exit status 1.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { openBrowser } from './browser.mjs';
import { startProgram } from './processes.mjs';

// Where tessaly reads its saved board, its folder made if need be.
export function canvasStateFile() {
  if (!process.env.XDG_DATA_HOME) throw new Error('XDG_DATA_HOME must name the benchmark’s data folder');
  const dataDir = join(process.env.XDG_DATA_HOME, 'com.tindleworks.tessaly');
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  return join(dataDir, 'canvas_state.json');
}

// Runs `measure({ appUrl, appPid, pageUrl, browser })` with tessaly's page address (token included)
// and process id, and the served page folder's address.
export async function runBeside(tessaly, pageDir, measure, { tessalyEnv = {} } = {}) {
  const closers = [];
  try {
    const app = await startProgram(tessaly, ['--headless'], { env: tessalyEnv, pattern: /^ui main (http:\/\/\S+)$/ });
    closers.push(app.close);
    const server = await startProgram(process.execPath, [new URL('./static_server.mjs', import.meta.url).pathname, pageDir], {
      pattern: /^listening (\d+)$/,
    });
    closers.push(server.close);
    const browser = await openBrowser();
    closers.push(() => browser.close());
    await measure({ appUrl: app.match[1], appPid: app.pid, pageUrl: `http://127.0.0.1:${server.match[1]}/`, browser });
  } catch (error) {
    console.error(error instanceof Error ? error.message : String(error));
    process.exitCode = 1;
  } finally {
    for (const close of closers.reverse()) await close().catch(() => {});
  }
}
