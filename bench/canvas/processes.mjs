// A program the benchmark runs beside the browser: started in a process group of its own, awaited
// until it prints a given line, and stopped with its children.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

const stopGraceMs = 5000;

function signalGroup(child, signal) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}

// Resolves with the first line of standard output that matches `pattern` (as its match) and the
// means to stop the program; rejects with everything it printed when it ends or stays silent.
export async function startProgram(command, args, { env = {}, pattern, timeoutMs = 20000 }) {
  const child = spawn(command, args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  let output = '';
  child.stderr.on('data', (chunk) => (output += chunk));
  const close = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    signalGroup(child, 'SIGTERM');
    const timer = setTimeout(() => signalGroup(child, 'SIGKILL'), stopGraceMs);
    await exited;
    clearTimeout(timer);
  };
  try {
    const match = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${command} printed no line like ${pattern} in ${timeoutMs} ms`)), timeoutMs);
      const fail = (error) => {
        clearTimeout(timer);
        reject(error);
      };
      child.once('error', (e) => fail(new Error(`${command} did not start: ${e.message}`)));
      child.once('exit', (code, signal) => fail(new Error(`${command} ended (${signal ?? `exit ${code}`})`)));
      createInterface({ input: child.stdout }).on('line', (line) => {
        output += `${line}\n`;
        const found = pattern.exec(line);
        if (found) {
          clearTimeout(timer);
          resolve(found);
        }
      });
    });
    return { match, close, output: () => output, pid: child.pid };
  } catch (error) {
    await close();
    throw new Error(`${error.message}\n${output}`);
  }
}
