// `cat` of a file in a detached tmux session of a server of its own, at a given window size: the
// CPU time its server spent on it, in milliseconds (read just before the server is stopped).
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { cpuMs } from './cpu_time.mjs';

export function tmuxCatCpuMs(file, { cols, rows }, folder) {
  const socket = join(folder, 'tmux.sock');
  const tmux = (...args) =>
    execFileSync('tmux', ['-f', '/dev/null', '-S', socket, ...args], {
      encoding: 'utf8',
      env: { ...process.env, TERM: 'xterm-256color' },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  tmux('new-session', '-d', '-x', String(cols), '-y', String(rows), '--', 'sh', '-c',
    // The shell stays until the server is stopped, so the server is still there to be read.
    'cat "$0"; tmux -S "$1" wait-for -S done; exec sleep 600', file, socket);
  try {
    const pid = Number(tmux('display-message', '-p', '#{pid}').trim());
    tmux('wait-for', 'done');
    return cpuMs(pid);
  } finally {
    tmux('kill-server');
  }
}
